#include "base/text.h"

#include <gtest/gtest.h>

namespace kelm {
namespace {

TEST(IsWhiteSpace, FollowsTheWhiteSpaceProperty) {
  struct Case {
    char32_t cp;
    bool white;
  } cases[] = {
      {U' ', true},       {U'\t', true},      {U'\n', true},      {U'\v', true},      {U'\f', true},
      {U'\r', true},      {U'\u0085', true},  {U'\u00A0', true},  {U'\u1680', true},  {U'\u2000', true},
      {U'\u2003', true},  {U'\u200A', true},  {U'\u2028', true},  {U'\u2029', true},  {U'\u202F', true},
      {U'\u205F', true},  {U'\u3000', true},  {U'\u200B', false}, {U'\uFEFF', false}, {U'\u180E', false},
      {U'\u0008', false}, {U'\u000E', false}, {U'\u001F', false}, {U'x', false},      {U'\u00A1', false},
      {U'\u200C', false}, {U'\u2060', false}, {0, false},         {0x10FFFF, false},
  };
  for (const auto& c : cases) EXPECT_EQ(isWhiteSpace(c.cp), c.white) << std::hex << static_cast<unsigned>(c.cp);
}

TEST(Trim, RemovesWhiteSpaceAtBothEndsOnly) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"", ""},
      {"   ", ""},
      {"x", "x"},
      {"  C:\\Users\\Ελένη  ", "C:\\Users\\Ελένη"},
      {"\t\r\n x y \n", "x y"},
      {"\u00A0x\u00A0", "x"},                     // no-break space
      {"\u2003\u3000Φάκελος\u3000\u2003", "Φάκελος"},  // em space, ideographic space
      {"\u0085x\u0085", "x"},                     // next line
      {"\u2028\u2029x", "x"},                     // line and paragraph separators
      {"\u200Bx\u200B", "\u200Bx\u200B"},         // zero width space is not White_Space
      {"\uFEFFx", "\uFEFFx"},                     // nor is the byte order mark
      {" a \u00A0 b ", "a \u00A0 b"},             // inner white space stays
  };
  for (const auto& c : cases) EXPECT_EQ(trim(c.in), c.out) << c.in;
}

TEST(Trim, KeepsInvalidBytesAsTheyAre) {
  struct Case {
    std::string in;
    std::string out;
  } cases[] = {
      {" \xFF ", "\xFF"},
      {"\xC3 x \xA9", "\xC3 x \xA9"},        // a split sequence around spaces
      {" \xE2\x80 ", "\xE2\x80"},            // a truncated three-byte sequence (U+2003 without its tail)
      {"\xC2", "\xC2"},                      // half of U+00A0 is not white space
      {" \xED\xA0\x80 ", "\xED\xA0\x80"},    // an encoded surrogate
      {std::string("\0 x", 3), std::string("\0 x", 3)},
  };
  for (const auto& c : cases) EXPECT_EQ(trim(c.in), c.out);
}

TEST(SimpleLower, MapsOneCodePointToOne) {
  struct Case {
    char32_t in;
    char32_t out;
  } cases[] = {
      {U'A', U'a'},           {U'z', U'z'},           {U'@', U'@'},           {U'[', U'['},
      {U'Σ', U'σ'},           {U'ς', U'ς'},           {U'Ά', U'ά'},           {U'Ω', U'ω'},
      {U'Ϊ', U'ϊ'},           {U'Ή', U'ή'},           {U'\u2126', U'ω'},      {U'\u212A', U'k'},
      {U'\u212B', U'å'},      {U'İ', U'i'},           {U'I', U'i'},           {U'ß', U'ß'},
      {U'\u1E9E', U'ß'},      {U'Ā', U'ā'},           {U'ā', U'ā'},           {U'Ÿ', U'ÿ'},
      {U'Ж', U'ж'},           {U'Ա', U'ա'},           {U'\U00010400', U'\U00010428'},
      {U'\U0001E900', U'\U0001E922'},                 {U'\u0345', U'\u0345'}, {0x10FFFF, 0x10FFFF},
  };
  for (const auto& c : cases)
    EXPECT_EQ(simpleLower(c.in), c.out) << std::hex << static_cast<unsigned>(c.in);
}

TEST(SimpleFold, UsesOnlyTheSimpleFoldings) {
  struct Case {
    char32_t in;
    char32_t out;
  } cases[] = {
      {U'A', U'a'},      {U'a', U'a'},      {U'Σ', U'σ'},      {U'ς', U'σ'},      {U'σ', U'σ'},
      {U'\u212A', U'k'}, {U'K', U'k'},      {U'ß', U'ß'},      {U'\u1E9E', U'ß'}, {U'İ', U'İ'},
      {U'ı', U'ı'},      {U'\u0345', U'ι'}, {U'ΐ', U'ΐ'},      {U'ϐ', U'β'},      {U'ſ', U's'},
      {U'µ', U'μ'},      {U'Ꭰ', U'Ꭰ'},      {U'ꭰ', U'Ꭰ'},      {U'\U00010400', U'\U00010428'},
  };
  for (const auto& c : cases) EXPECT_EQ(simpleFold(c.in), c.out) << std::hex << static_cast<unsigned>(c.in);
}

TEST(ToLower, MapsEveryCodePoint) {
  struct Case {
    std::string in;
    std::string out;
  } cases[] = {
      {"", ""},
      {"WEB", "web"},
      {"--Apply-Update", "--apply-update"},
      {"ΦΩΤΟΓΡΑΦΙΕΣ", "φωτογραφιεσ"},  // a final capital sigma becomes σ: the mapping takes no context
      {"ΟΔΟΣ ΑΘΗΝΑΣ", "οδοσ αθηνασ"},
      {"Ελένη", "ελένη"},
      {"İSTANBUL", "istanbul"},
      {"STRASSE ẞ", "strasse ß"},
      {"\u212A\u2126", "kω"},         // the Kelvin and Ohm signs shrink from three bytes to one and two
      {"X.SQLITE", "x.sqlite"},
      {"\xFFX\xC3", "\xFFx\xC3"},    // invalid bytes pass through
      {"\xEF\xBF\xBD" "A", "\xEF\xBF\xBD" "a"},
  };
  for (const auto& c : cases) EXPECT_EQ(toLower(c.in), c.out) << c.in;
}

TEST(EqualFold, ComparesBySimpleFolding) {
  struct Case {
    std::string a;
    std::string b;
    bool equal;
  } cases[] = {
      {"", "", true},
      {"Web", "wEB", true},
      {"web", "webs", false},
      {"webs", "web", false},
      {"ΟΔΟΣ", "οδος", true},           // Σ, σ and ς fold alike
      {"οδοσ", "οδος", true},
      {"Ελένη", "ΕΛΈΝΗ", true},
      {"Ελένη", "ΕΛΕΝΗ", false},         // the accent is part of the letter
      {"\u212Aelvin", "kelvin", true},
      {"straße", "STRASSE", false},      // simple folding keeps ß
      {"straße", "STRAẞE", true},
      {"İ", "i", false},                 // only the Turkic folding would make these equal
      {"İ", "i\u0307", false},
      {"\xFF", "\xFE", false},           // invalid bytes equal only themselves
      {"\xFF", "\xEF\xBF\xBD", false},   // and not the replacement character
      {"a\xFF", "A\xFF", true},
      {std::string("a\0b", 3), std::string("A\0B", 3), true},
      {std::string("a\0b", 3), "a", false},
  };
  for (const auto& c : cases) EXPECT_EQ(equalFold(c.a, c.b), c.equal) << c.a << " vs " << c.b;
}

}  // namespace
}  // namespace kelm
