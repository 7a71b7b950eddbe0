// The rule every update box text keeps, whatever the manifest or changelog held: at most 900 code
// points, or exactly 900 followed by "…"; an uncut text ends with its own last part.
#pragma once

#include <string_view>

#include "base/utf.h"
#include "fuzz_support.h"
#include "launcher/update/notes.h"

namespace kelm::fuzz {

// The index-th fixed piece of a message template: the text before its first "%s" (0), between
// the first and the second (1), ... after its last.
constexpr std::string_view templatePiece(std::string_view format, std::size_t index) {
  for (; index > 0; --index) format.remove_prefix(format.find("%s") + 2);
  return format.substr(0, format.find("%s"));
}

inline void requireBoxText(std::string_view text, std::string_view head, std::string_view tail) {
  constexpr std::string_view kEllipsis = "\u2026";
  const std::size_t count = codePointCount(text);
  require(text.starts_with(head), "a box text starts with its first words", text);
  if (count <= kBoxTextLimit) {
    require(text.ends_with(tail), "a box text that is not cut ends with its last words", text);
  } else {
    require(count == kBoxTextLimit + 1 && text.ends_with(kEllipsis), "a cut box text is 900 code points and \"…\"",
            text);
  }
}

}  // namespace kelm::fuzz
