// Unicode-aware text rules on UTF-8: trimming by the White_Space property, lower-casing by the
// simple lower-case mapping, comparison by simple case folding. The tables come from the Unicode
// Character Database at build time.
#pragma once

#include <string>
#include <string_view>

namespace kelm {

bool isWhiteSpace(char32_t cp);
char32_t simpleLower(char32_t cp);
char32_t simpleFold(char32_t cp);

// Leading and trailing White_Space characters removed; invalid bytes are kept as they are.
std::string trim(std::string_view s);

// Each code point mapped by its simple lower-case mapping; invalid bytes are kept as they are.
std::string toLower(std::string_view s);

// Equal after simple case folding of every code point.
bool equalFold(std::string_view a, std::string_view b);

// Each byte as two lower-case hexadecimal digits.
std::string hexLower(std::string_view bytes);

}  // namespace kelm
