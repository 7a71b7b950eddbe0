/*
 * Turns host data into script and message text, passing each value through one ASCII-only JSON
 * dump so it reaches the page as a literal, not as code.
 */
#include "webhost/bridge_script.h"

#include <nlohmann/json.hpp>

namespace kelm::webhost {
namespace {

std::string dumpAscii(const nlohmann::json& value) {
  // With the default error handler, dump would throw on invalid UTF-8.
  return value.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
}

}  // namespace

std::string jsonString(std::string_view text) { return dumpAscii(nlohmann::json(std::string(text))); }

std::string scriptCall(std::string_view script, std::initializer_list<std::string_view> values) {
  std::string call(script);
  call += "(";
  // Empty before the first value only: script f with values a and b gives f("a", "b"); and a
  // newline.
  const char* separator = "";
  for (const std::string_view value : values) {
    call += separator;
    call += jsonString(value);
    separator = ", ";
  }
  call += ");\n";
  return call;
}

std::string bindingScript(std::string_view name, std::string_view secret, std::string_view origin) {
  return scriptCall(embedded::bridgeScript(), {name, secret, origin});
}

Result<std::string> answerMessage(std::string_view id, std::string_view answerJson) {
  // With exceptions off, bad input yields a discarded value instead of a throw.
  nlohmann::json answer = nlohmann::json::parse(answerJson, nullptr, false);
  if (answer.is_discarded()) {
    return fail("answer is not JSON");
  }
  nlohmann::json message = nlohmann::json::object();
  message["id"] = std::string(id);
  message["answer"] = std::move(answer);
  return dumpAscii(message);
}

}  // namespace kelm::webhost
