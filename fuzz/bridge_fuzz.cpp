// libFuzzer target for one page-function request served by the bridge: the bytes before the first
// NUL are the document's address (none: the application's own page), the rest is the request. The
// handlers only record their calls. Whatever the request, an answer is one JSON object with a single
// "result" or "error", safe to place in a script (no <, >, &, U+2028, U+2029), a handler runs at most
// once, only for the application's own origin, only with the window's secret ("k" here) and with
// exactly its number of arguments, and what it gives back is what the page receives.
#include <cstdint>

#include "fuzz_support.h"
#include "webhost/app_address.h"
#include "webhost/bridge.h"
#include "webhost/origin.h"

using kelm::fuzz::require;

namespace {

struct Call {
  std::string name;
  std::vector<std::string> args;
};

std::vector<Call> calls;

kelm::webhost::Binding recording(std::string name, std::size_t parameters,
                                 kelm::webhost::Outcome (*outcome)(const std::vector<std::string>&)) {
  return {parameters, [name = std::move(name), parameters, outcome](const std::vector<std::string>& args) {
            require(args.size() == parameters, "a handler gets exactly its number of arguments");
            calls.push_back({name, args});
            return outcome(args);
          }};
}

const kelm::webhost::Bridge& bridge() {
  static const kelm::webhost::Bridge* const bound = [] {
    auto* b = new kelm::webhost::Bridge{"k"};
    b->bind("none", recording("none", 0, [](const auto&) { return kelm::webhost::Outcome{}; }));
    b->bind("echo", recording("echo", 1, [](const auto& args) {
              return kelm::webhost::Outcome{nlohmann::json(args[0]), {}};
            }));
    b->bind("fail", recording("fail", 2, [](const auto& args) {
              return kelm::webhost::Outcome{nlohmann::json(1), kelm::Error{args[0] + args[1]}};
            }));
    return b;
  }();
  return *bound;
}

bool scriptSafe(std::string_view text) {
  return text.find_first_of("<>&") == std::string_view::npos && text.find("\u2028") == std::string_view::npos &&
         text.find("\u2029") == std::string_view::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input = kelm::fuzz::bytesOf(data, size);
  const std::size_t nul = input.find('\0');
  const std::string_view origin = nul == std::string_view::npos ? "http://127.0.0.1:8091/" : input.substr(0, nul);
  const std::string_view request = nul == std::string_view::npos ? input : input.substr(nul + 1);

  calls.clear();
  const auto answer = bridge().serve(origin, request);
  require(calls.size() <= 1, "one request, at most one call");
  if (!answer) {
    require(calls.empty(), "no call without an answer");
    return 0;
  }
  require(scriptSafe(answer->answer), "an answer is safe inside a script", answer->answer);
  const auto parsed = nlohmann::json::parse(answer->answer, nullptr, false);
  require(parsed.is_object() && parsed.size() == 1 && (parsed.contains("result") || parsed.contains("error")),
          "an answer is {\"result\": …} or {\"error\": \"…\"}", answer->answer);

  const auto sent = nlohmann::json::parse(request, nullptr, false);
  require(sent.is_object() && sent["id"].is_string() && sent["id"].get<std::string>() == answer->id,
          "the answer carries the request's id", answer->id);
  if (calls.empty()) return 0;

  require(kelm::webhost::originOf(origin) == kelm::webhost::kAppOrigin,
          "only the application's own documents reach a handler", origin);
  require(sent.contains("secret") && sent["secret"] == "k", "only calls with the window's secret reach a handler");
  const Call& call = calls.front();
  require(call.name == sent["name"].get<std::string>(), "the named handler runs", call.name);
  if (call.name == "echo") {
    require(parsed.contains("result") && parsed["result"] == call.args[0], "the value reaches the page", answer->answer);
  } else if (call.name == "fail") {
    require(parsed.contains("error") && parsed["error"] == call.args[0] + call.args[1], "the error reaches the page",
            answer->answer);
  } else {
    require(parsed.contains("result") && parsed["result"].is_null(), "no value resolves with null", answer->answer);
  }
  return 0;
}
