/*
 * Answers JSON calls from the page by running bound handlers. A request is parsed, then its origin
 * and secret are checked, and only then is the name looked up and the handler run with its
 * arguments. The outcome is written as JSON with characters escaped that matter to HTML or script.
 * The table of bindings is guarded by a mutex, which is not held while a handler runs.
 */
#include "webhost/bridge.h"

#include "base/json.h"
#include "os/random.h"
#include "webhost/app_address.h"
#include "webhost/origin.h"

namespace kelm::webhost {

namespace {

std::string resolved(const nlohmann::json& value) { return writeJson(nlohmann::json{{"result", value}}); }

std::string rejected(std::string_view text) { return writeJson(nlohmann::json{{"error", std::string(text)}}); }

constexpr std::size_t kSecretBytes = 24;

// Hex doubles the length: 24 bytes make 48 characters. A failed source gives "", which sameSecret
// refuses.
std::string newSecret() { return os::randomHex(kSecretBytes).value_or(""); }

// Compares every byte, so the time taken tells nothing of where a guess went wrong.
bool sameSecret(std::string_view expected, const nlohmann::json& given) {
  // Without the test for empty, a bridge that has no secret would accept a request sending "".
  if (expected.empty() || !given.is_string()) return false;
  const auto& text = given.get_ref<const std::string&>();
  // Equal lengths also keep expected[i] in range below.
  if (text.size() != expected.size()) return false;
  unsigned char difference = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    difference |= static_cast<unsigned char>(text[i] ^ expected[i]);
  }
  return difference == 0;
}

std::string answerFor(const Binding& binding, const nlohmann::json& args) {
  if (!args.is_array() || args.size() != binding.parameters) return rejected(kArgumentsMismatch);
  const auto values = stringList(args);
  // A number among the arguments, for example, gives "type must be string, but is number".
  if (!values) return rejected(std::string("type must be string, but is ") + values.error()->type_name());
  const Outcome outcome = binding.handler(*values);
  // The error wins when a handler returns both; its value is then dropped.
  if (outcome.error) return rejected(outcome.error->message);
  // A handler that returns nothing settles the promise with {"result":null}.
  return resolved(outcome.value.value_or(nullptr));
}

}  // namespace

std::string writeJson(const nlohmann::json& value) {
  const std::string text = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '<') {
      out += "\\u003c";
    } else if (c == '>') {
      out += "\\u003e";
    } else if (c == '&') {
      out += "\\u0026";
    } else if (c == '\xE2' && i + 2 < text.size() && text[i + 1] == '\x80' && (text[i + 2] == '\xA8' || text[i + 2] == '\xA9')) {
      // U+2028 is E2 80 A8 in UTF-8 and U+2029 is E2 80 A9; the last byte picks the escape, and
      // the two extra bytes are skipped.
      out += text[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

Bridge::Bridge() : secret_(newSecret()) {}

Bridge::Bridge(std::string secret) : secret_(std::move(secret)) {}

void Bridge::bind(std::string name, Binding binding) {
  const std::lock_guard guard(lock_);
  // Binding a name again replaces the earlier function.
  bindings_.insert_or_assign(std::move(name), std::move(binding));
}

std::vector<std::string> Bridge::names() const {
  const std::lock_guard guard(lock_);
  std::vector<std::string> out;
  for (const auto& entry : bindings_) out.push_back(entry.first);
  return out;
}

std::optional<Answer> Bridge::serve(std::string_view origin, std::string_view request) const {
  const nlohmann::json message = nlohmann::json::parse(request, nullptr, false);
  // Without a usable id there is no promise to settle, so malformed requests get no answer at all.
  if (message.is_discarded() || !message.is_object()) return std::nullopt;
  const auto id = message.find("id");
  const auto name = message.find("name");
  if (id == message.end() || !id->is_string() || name == message.end() || !name->is_string()) return std::nullopt;

  Answer answer{id->get<std::string>(), {}};
  const auto secret = message.find("secret");
  // Checked before the lookup, so a refused caller gets the same error whether or not the name is
  // bound.
  if (originOf(origin) != kAppOrigin || secret == message.end() || !sameSecret(secret_, *secret)) {
    answer.answer = rejected(kForeignOrigin);
    return answer;
  }
  // A copy, so that a binding replaced while its handler runs stays alive until the call returns.
  std::optional<Binding> binding;
  {
    // The lock covers just the lookup and copy, so a handler may itself call bind or names without
    // deadlock.
    const std::lock_guard guard(lock_);
    const auto found = bindings_.find(name->get<std::string>());
    if (found != bindings_.end()) binding = found->second;
  }
  const auto args = message.find("args");
  // An unknown name resolves to null instead of failing. Missing args count as an empty list,
  // which suits a function of no parameters and is a mismatch for one that takes two.
  answer.answer = !binding ? resolved(nullptr)
                                     : answerFor(*binding, args == message.end() ? nlohmann::json::array() : *args);
  return answer;
}

}  // namespace kelm::webhost
