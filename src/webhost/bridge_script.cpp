#include "webhost/bridge_script.h"

#include <nlohmann/json.hpp>

namespace kelm::webhost {
namespace {

std::string dumpAscii(const nlohmann::json& value) {
  return value.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
}

}  // namespace

std::string jsonString(std::string_view text) {
  return dumpAscii(nlohmann::json(std::string(text)));
}

std::string bindingScript(std::string_view name, std::string_view secret) {
  std::string script(embedded::bridgeScript());
  script += "(";
  script += jsonString(name);
  script += ", ";
  script += jsonString(secret);
  script += ");\n";
  return script;
}

Result<std::string> answerMessage(std::string_view id, std::string_view answerJson) {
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
