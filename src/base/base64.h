// Base64 text (RFC 4648, standard alphabet, "=" padding) to bytes, for keys and signatures that
// travel as text.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kelm {

// The bytes of canonical Base64 text: length a multiple of four, padding only at the end, no
// white space, no other alphabet, and unused bits of the last group zero. nullopt otherwise.
std::optional<std::string> decodeBase64(std::string_view text);

}  // namespace kelm
