// UTF-8 <-> UTF-16 and code-point stepping. Text is UTF-8 std::string everywhere; UTF-16 exists only
// at the Win32 call. Invalid input never fails: each invalid UTF-8 byte, and each unpaired surrogate,
// becomes U+FFFD.
#pragma once

#include <string>
#include <string_view>

namespace kelm {

inline constexpr char32_t kReplacementChar = 0xFFFD;

// Decodes the code point at s[i] and advances i past it; an invalid byte yields U+FFFD and
// advances by one byte. Requires i < s.size().
char32_t nextCodePoint(std::string_view s, std::size_t& i);

void appendUtf8(std::string& out, char32_t cp);

std::u16string utf8ToUtf16(std::string_view s);
std::string utf16ToUtf8(std::u16string_view s);

// The text with every invalid byte replaced by U+FFFD.
std::string sanitizeUtf8(std::string_view s);

// Number of code points (invalid bytes count one each).
std::size_t codePointCount(std::string_view s);

}  // namespace kelm
