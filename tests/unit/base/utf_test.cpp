/*
 * Checks UTF-8 decoding and encoding, the conversions to and from UTF-16, and the repair of broken
 * text. They all share one rule: each invalid UTF-8 byte, and each unpaired UTF-16 surrogate,
 * becomes one U+FFFD. Fixed tables cover the borders of each sequence length; the round trips then
 * tie the functions to one another, so that changing the rule in one of them alone breaks a
 * comparison here.
 */
#include "base/utf.h"

#include <gtest/gtest.h>

#include <random>

namespace kelm {
namespace {

// Every code point the decoder gives back, with the number of bytes each took.
std::vector<std::pair<char32_t, std::size_t>> decode(std::string_view s) {
  std::vector<std::pair<char32_t, std::size_t>> out;
  // The loop has no step of its own: nextCodePoint moves i, and it must do so by at least one byte
  // even on invalid input, or this would never end.
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t start = i;
    const char32_t cp = nextCodePoint(s, i);
    out.emplace_back(cp, i - start);
  }
  return out;
}

TEST(NextCodePoint, DecodesValidSequencesOfEveryLength) {
  struct Case {
    std::string in;
    char32_t cp;
  } cases[] = {
      {std::string(1, '\0'), 0},  {"\x7F", 0x7F},        {"\xC2\x80", 0x80},         {"\xCE\xA3", U'Σ'},
      {"\xDF\xBF", 0x7FF},        {"\xE0\xA0\x80", 0x800}, {"\xED\x9F\xBF", 0xD7FF},  {"\xEE\x80\x80", 0xE000},
      {"\xEF\xBF\xBD", 0xFFFD},   {"\xEF\xBF\xBF", 0xFFFF}, {"\xF0\x90\x80\x80", 0x10000},
      {"\xF0\x9F\x93\xB7", U'\U0001F4F7'},                 {"\xF4\x8F\xBF\xBF", 0x10FFFF},
  };
  for (const auto& c : cases) {
    const auto got = decode(c.in);
    // Fatal, because got[0] is read next and an empty result would be read out of bounds.
    ASSERT_EQ(got.size(), 1u) << c.in;
    EXPECT_EQ(got[0].first, c.cp) << c.in;
    EXPECT_EQ(got[0].second, c.in.size()) << c.in;
  }
}

TEST(NextCodePoint, TurnsEachInvalidByteIntoOneReplacement) {
  struct Case {
    const char* what;
    std::string in;
    std::size_t replacements;  // all of the input is invalid, one byte at a time
  } cases[] = {
      {"lone continuation", "\x80", 1},
      {"bytes never used", "\xC0\xC1\xF5\xFF", 4},
      {"overlong slash", "\xC0\xAF", 2},
      {"overlong two bytes", "\xC1\xBF", 2},
      {"overlong three bytes", "\xE0\x80\xAF", 3},
      {"overlong four bytes", "\xF0\x80\x80\xAF", 4},
      {"high surrogate", "\xED\xA0\x80", 3},
      {"low surrogate", "\xED\xBF\xBF", 3},
      {"above U+10FFFF", "\xF4\x90\x80\x80", 4},
      {"truncated two bytes", "\xCE", 1},
      {"truncated three bytes", "\xE2\x82", 2},
      {"truncated four bytes", "\xF0\x9F\x93", 3},
  };
  for (const auto& c : cases) {
    const auto got = decode(c.in);
    // One replacement per byte, not one per broken sequence: the cut "\xE2\x82" must give two. A
    // decoder that reports the longest valid prefix as one error would fail here.
    EXPECT_EQ(got.size(), c.replacements) << c.what;
    for (const auto& [cp, length] : got) {
      EXPECT_EQ(cp, kReplacementChar) << c.what;
      EXPECT_EQ(length, 1u) << c.what;
    }
  }
}

TEST(NextCodePoint, ResynchronisesAfterAnInvalidByte) {
  // A lead byte cut short by an ASCII letter, and a broken sequence before a valid one.
  EXPECT_EQ(decode("\xCE" "A"), (std::vector<std::pair<char32_t, std::size_t>>{{kReplacementChar, 1}, {U'A', 1}}));
  // E2 announces three bytes, but CE is no continuation byte. E2 and 82 are replaced one by one
  // and decoding starts afresh at CE, so Σ survives; skipping the announced length would swallow
  // its lead byte.
  EXPECT_EQ(decode("\xE2\x82\xCE\xA3"),
            (std::vector<std::pair<char32_t, std::size_t>>{{kReplacementChar, 1}, {kReplacementChar, 1}, {U'Σ', 2}}));
}

TEST(Utf8ToUtf16, ConvertsAndReplaces) {
  struct Case {
    std::string in;
    std::u16string out;
  } cases[] = {
      {"", u""},
      {"C:\\x", u"C:\\x"},
      {"Ελένη", u"Ελένη"},
      {"\xF0\x9F\x93\xB7", u"\U0001F4F7"},  // a surrogate pair
      {"\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
      {"a\xFF" "b", u"a\uFFFDb"},
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},  // an encoded surrogate never becomes one
      {std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
  };
  // The rows with NUL are built with an explicit length, as a plain literal would end at the "a"
  // and test nothing.
  for (const auto& c : cases) EXPECT_EQ(utf8ToUtf16(c.in), c.out) << c.in;
}

TEST(Utf16ToUtf8, ConvertsAndReplacesUnpairedSurrogates) {
  struct Case {
    std::u16string in;
    std::string out;
  } cases[] = {
      {u"", ""},
      {u"Φάκελος", "Φάκελος"},
      {u"\U0001F4F7", "\xF0\x9F\x93\xB7"},
      {std::u16string(1, char16_t{0xD83D}), "\xEF\xBF\xBD"},                   // high at the end
      {std::u16string{char16_t{0xD83D}, u'x'}, "\xEF\xBF\xBDx"},              // high before a letter
      {std::u16string{char16_t{0xDCF7}, char16_t{0xD83D}}, "\xEF\xBF\xBD\xEF\xBF\xBD"},  // reversed pair
      {std::u16string{char16_t{0xD83D}, char16_t{0xD83D}, char16_t{0xDCF7}}, "\xEF\xBF\xBD\xF0\x9F\x93\xB7"},
  };
  // In the last row the first D83D has no partner, yet the second must still pair with DCF7:
  // 0x10000 + 0x3D * 0x400 + 0xF7 = 0x1F4F7. Consuming both high surrogates as one error would
  // lose that character.
  for (const auto& c : cases) EXPECT_EQ(utf16ToUtf8(c.in), c.out);
}

TEST(Utf, RoundTripsEveryScalarValueAndRandomText) {
  for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
    // Surrogates are code points but no scalar values; appendUtf8 writes U+FFFD for them, so they
    // cannot come back as themselves.
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    std::string utf8;
    appendUtf8(utf8, cp);
    std::size_t i = 0;
    // Fatal checks stop at the first bad value instead of reporting up to a million of them.
    ASSERT_EQ(nextCodePoint(utf8, i), cp);
    ASSERT_EQ(i, utf8.size());
    ASSERT_EQ(utf16ToUtf8(utf8ToUtf16(utf8)), utf8) << std::hex << static_cast<unsigned>(cp);
  }
  // Random bytes: after sanitising, the text is valid and survives both conversions unchanged.
  std::mt19937 random(20240611);
  // The standard does not allow char as the type of this distribution, hence int and the cast
  // below.
  std::uniform_int_distribution<int> byte(0, 255);
  // Lengths run from 0 to 11, so the empty string is covered and sequences are often cut off at
  // the end. The fixed seed makes a failure repeatable.
  for (int n = 0; n < 2000; ++n) {
    std::string s;
    for (int k = n % 12; k > 0; --k) s += static_cast<char>(byte(random));
    const std::string clean = sanitizeUtf8(s);
    EXPECT_EQ(sanitizeUtf8(clean), clean);
    EXPECT_EQ(utf16ToUtf8(utf8ToUtf16(s)), clean);
    // Holds because an invalid byte counts as one and its replacement is one code point as well,
    // though it takes three bytes.
    EXPECT_EQ(codePointCount(clean), codePointCount(s));
  }
}

TEST(AppendUtf8, ReplacesWhatIsNoScalarValue) {
  // Both ends of the surrogate range, the first value past U+10FFFF, and the largest value the
  // type holds.
  for (const char32_t cp : {char32_t{0xD800}, char32_t{0xDFFF}, char32_t{0x110000}, char32_t{0xFFFFFFFF}}) {
    std::string out;
    appendUtf8(out, cp);
    EXPECT_EQ(out, "\xEF\xBF\xBD") << std::hex << static_cast<unsigned>(cp);
  }
}

TEST(CodePointCount, CountsInvalidBytesOneEach) {
  EXPECT_EQ(codePointCount(""), 0u);
  EXPECT_EQ(codePointCount("Ελένη"), 5u);
  EXPECT_EQ(codePointCount("\xF0\x9F\x93\xB7x"), 2u);
  EXPECT_EQ(codePointCount("\xF0\x9F\x93"), 3u);
}

}  // namespace
}  // namespace kelm
