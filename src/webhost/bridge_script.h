// The texts that travel between the host and the page's bridge script (bridge.js).
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "base/result.h"

namespace kelm::embedded {
// The bytes of bridge.js, compiled into the program.
std::string_view bridgeScript();
}  // namespace kelm::embedded

namespace kelm::webhost {

// The name of the page's channel to the host where the web view lets us choose one.
inline constexpr std::string_view kChannelName = "kelm";

// Text as a JSON string literal with every character outside printable ASCII escaped, so it can
// stand inside script source (no line or paragraph separator, no "</script>") and inside JSON.
// Invalid UTF-8 bytes become U+FFFD.
std::string jsonString(std::string_view text);

// The document-start script that makes window.<name> a bridge function whose calls carry `secret`,
// in top documents of `origin` only (an empty origin: in every top document).
std::string bindingScript(std::string_view name, std::string_view secret, std::string_view origin);

// The script that applies `script` (a function expression) to the JSON string literals of `values`.
std::string scriptCall(std::string_view script, std::initializer_list<std::string_view> values);

// The message that carries one answer to the page: {"id": id, "answer": answer}, all non-ASCII
// escaped. Fails when answerJson is not one JSON value, so a broken answer can never add keys of
// its own to the message.
Result<std::string> answerMessage(std::string_view id, std::string_view answerJson);

}  // namespace kelm::webhost
