/*
 * Shifts each character's six bits into an accumulator and takes a byte off whenever at least
 * eight are held. Up to two "=" are cut from the end first, so one anywhere else reaches sextet
 * and fails the whole decode.
 */
#include "base/base64.h"

#include <cstdint>

namespace kelm {

namespace {

constexpr int kNotBase64 = -1;

int sextet(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return kNotBase64;
}

}  // namespace

std::optional<std::string> decodeBase64(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::size_t padding = 0;
  while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=') ++padding;
  const std::string_view digits = text.substr(0, text.size() - padding);
  std::string bytes;
  bytes.reserve(digits.size() * 3 / 4);
  std::uint32_t bits = 0;
  int held = 0;
  for (char c : digits) {
    const int value = sextet(c);
    if (value == kNotBase64) return std::nullopt;
    // "TWE=" gives 19, 22 and 4: at 12 bits held "M" leaves, at 10 held "a" leaves, and two zero
    // bits remain.
    bits = (bits << 6) | static_cast<std::uint32_t>(value);
    held += 6;
    if (held >= 8) {
      held -= 8;
      bytes.push_back(static_cast<char>((bits >> held) & 0xFF));
    }
  }
  // What is left over must be the zero fill of the last group (2 or 4 bits), nothing more.
  if (held >= 6 || (bits & ((1u << held) - 1)) != 0) return std::nullopt;
  return bytes;
}

}  // namespace kelm
