/*
 * Reads a literal code point by code point, because the curly quotes take three bytes each in
 * UTF-8, and copies the other text through unchanged.
 */
#include "support/ps_reader.h"

#include "base/utf.h"

namespace kelm::test {

namespace {

bool isQuote(char32_t c) { return c == U'\'' || c == U'\u2018' || c == U'\u2019' || c == U'\u201A' || c == U'\u201B'; }

}  // namespace

std::optional<std::string> readPsLiteral(std::string_view text, std::size_t& pos) {
  std::size_t i = pos;
  if (i >= text.size() || !isQuote(nextCodePoint(text, i))) return std::nullopt;
  std::string out;
  while (i < text.size()) {
    const std::size_t start = i;
    const char32_t c = nextCodePoint(text, i);
    if (isQuote(c)) {
      std::size_t after = i;
      if (after < text.size() && isQuote(nextCodePoint(text, after))) {
        // Of a doubled quote the second is kept: 'it''s' reads as it's, and a mixed pair gives its
        // second character.
        out.append(text.substr(i, after - i));
        i = after;
        continue;
      }
      pos = i;
      return out;
    }
    out.append(text.substr(start, i - start));
  }
  // Here pos has not moved, so the caller still stands at the opening quote.
  return std::nullopt;  // never closed
}

std::optional<std::string> psLiteralAfter(std::string_view script, std::string_view prefix) {
  const std::size_t at = script.find(prefix);
  if (at == std::string_view::npos) return std::nullopt;
  std::size_t pos = at + prefix.size();
  return readPsLiteral(script, pos);
}

}  // namespace kelm::test
