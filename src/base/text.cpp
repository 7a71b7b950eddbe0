/*
 * Trims, lowercases and compares UTF-8 text by code point, using sorted range tables for case and
 * white space. The string functions step with nextUnit, which gives each invalid byte a value of
 * its own, and pass the unit to isWhiteSpace, simpleLower or simpleFold. Those answer ASCII from
 * small arrays built on first use and search the tables for the rest.
 */
#include "base/text.h"

#include <algorithm>
#include <array>

#include "base/unicode_tables.h"
#include "base/utf.h"

namespace kelm {

namespace {

char32_t mapByRuns(std::span<const unicode::CaseRun> runs, char32_t cp) {
  if (runs.empty() || cp > runs.back().last) return cp;  // beyond the tables: no search
  // Finds the first run that starts after cp, so the one before it is the only candidate. This
  // needs runs sorted by first and not overlapping.
  const auto after = std::upper_bound(runs.begin(), runs.end(), cp,
                                      [](char32_t c, const unicode::CaseRun& run) { return c < run.first; });
  if (after == runs.begin()) return cp;
  const unicode::CaseRun& run = *(after - 1);
  // A run may map only every stride-th code point: with first 0x100 and stride 2, 0x102 is mapped
  // and 0x101 comes back unchanged.
  if (cp > run.last || (cp - run.first) % run.stride != 0) return cp;
  return static_cast<char32_t>(static_cast<std::int32_t>(cp) + run.delta);
}

bool whiteSpaceByRanges(char32_t cp) {
  const auto ranges = unicode::whiteSpaceRanges();
  if (ranges.empty() || cp > ranges.back().last) return false;
  const auto after = std::upper_bound(ranges.begin(), ranges.end(), cp,
                                      [](char32_t c, const unicode::CodePointRange& r) { return c < r.first; });
  return after != ranges.begin() && cp <= (after - 1)->last;
}

char32_t lowerByRuns(char32_t cp) { return mapByRuns(unicode::lowerRuns(), cp); }

char32_t foldByRuns(char32_t cp) { return mapByRuns(unicode::foldRuns(), cp); }

// Most text is ASCII: its answers are taken from the tables once, so that a character of it costs
// one look-up instead of a binary search.
constexpr char32_t kAscii = 0x80;

template <typename Answer>
auto asciiAnswers(Answer answer) {
  std::array<decltype(answer(char32_t{})), kAscii> answers{};
  for (char32_t cp = 0; cp < kAscii; ++cp) answers[cp] = answer(cp);
  return answers;
}

// One step through UTF-8 that keeps invalid bytes apart: an invalid byte b comes back as
// kInvalidByte + b, a value no code point has, so it equals only the same byte.
constexpr char32_t kInvalidByte = 0x110000;

char32_t nextUnit(std::string_view s, std::size_t& i) {
  const std::size_t start = i;
  const char32_t cp = nextCodePoint(s, i);
  // A genuine U+FFFD in the text takes three bytes, so a replacement character from a single byte
  // can only mean invalid input.
  if (cp == kReplacementChar && i - start == 1) return kInvalidByte + static_cast<unsigned char>(s[start]);
  return cp;
}

}  // namespace

bool isWhiteSpace(char32_t cp) {
  static const auto ascii = asciiAnswers(whiteSpaceByRanges);
  return cp < kAscii ? ascii[cp] : whiteSpaceByRanges(cp);
}

char32_t simpleLower(char32_t cp) {
  static const auto ascii = asciiAnswers(lowerByRuns);
  return cp < kAscii ? ascii[cp] : lowerByRuns(cp);
}

char32_t simpleFold(char32_t cp) {
  static const auto ascii = asciiAnswers(foldByRuns);
  return cp < kAscii ? ascii[cp] : foldByRuns(cp);
}

std::string trim(std::string_view s) {
  // Starting values are crossed on purpose: if no character other than white space turns up, begin
  // stays at or above end and the result is empty.
  std::size_t begin = s.size();
  std::size_t end = 0;
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t start = i;
    if (!isWhiteSpace(nextUnit(s, i))) {
      begin = std::min(begin, start);
      end = i;
    }
  }
  return begin < end ? std::string(s.substr(begin, end - begin)) : std::string();
}

std::string toLower(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t start = i;
    const char32_t unit = nextUnit(s, i);
    const char32_t lower = simpleLower(unit);
    if (lower == unit) {
      out += s.substr(start, i - start);
    } else {
      appendUtf8(out, lower);
    }
  }
  return out;
}

bool equalFold(std::string_view a, std::string_view b) {
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < a.size() && j < b.size()) {
    // Each string has its own index because characters that fold alike may differ in byte length;
    // comparing sizes up front would be wrong.
    if (simpleFold(nextUnit(a, i)) != simpleFold(nextUnit(b, j))) return false;
  }
  // Both must be used up, or a mere prefix would count as equal.
  return i == a.size() && j == b.size();
}

std::string hexLower(std::string_view bytes) {
  constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(bytes.size() * 2);
  for (const char c : bytes) {
    // Where char is signed, a byte from 0x80 up would be negative and give a negative index after
    // the shift.
    const auto b = static_cast<unsigned char>(c);
    hex += kDigits[b >> 4];
    hex += kDigits[b & 0x0f];
  }
  return hex;
}

}  // namespace kelm
