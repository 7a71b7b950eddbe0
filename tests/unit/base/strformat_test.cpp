/*
 * Pins how strformat fills a format from left to right: each known placeholder takes the next
 * value, whatever type the verb suggests, and text that cannot be filled stays as written.
 */
#include "base/strformat.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace kelm {
namespace {

TEST(Strformat, FillsPlaceholdersInOrder) {
  const std::string path = R"(C:\Users\Ελένη\x.zip)";
  const std::string_view view = "view";
  EXPECT_EQ(strformat("download %s: %v", path, Error{"timeout"}), R"(download C:\Users\Ελένη\x.zip: timeout)");
  EXPECT_EQ(strformat("%d of %d", 3, std::size_t{7}), "3 of 7");
  // The two extremes need separate signed and unsigned handling: the unsigned maximum passed
  // through a signed 64-bit type would print as -1.
  EXPECT_EQ(strformat("%d %d", std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::uint64_t>::max()),
            "-9223372036854775808 18446744073709551615");
  EXPECT_EQ(strformat("%v|%v|%v", view, "literal", std::string("s")), "view|literal|s");
  EXPECT_EQ(strformat("%v %v", 'x', true), "x true");
  EXPECT_EQ(strformat("no placeholders"), "no placeholders");
  EXPECT_EQ(strformat(""), "");
}

TEST(Strformat, LeavesWhatItCannotFill) {
  struct Case {
    const char* format;
    const char* out;
  } cases[] = {
      {"100%%", "100%"},
      {"%%d", "%d"},              // an escaped percent is no placeholder
      {"%d %d %d", "1 two %d"},   // a missing value leaves the placeholder
      {"%x %q", "%x %q"},         // unknown verbs are literal and take no value
      {"end %", "end %"},
      {"%", "%"},
      {"%%%d", "%1"},
  };
  // Every row gets the same two values, so rows with fewer placeholders also show that surplus
  // values are ignored.
  for (const auto& c : cases) EXPECT_EQ(strformat(c.format, 1, "two"), c.out) << c.format;
  EXPECT_EQ(strformat("%s then %x", "a"), "a then %x");
}

TEST(Strformat, ValuesAreNotFormattedAgain) {
  // If inserted text were scanned again, the %d inside "50%d" would take the 5 and give "505 %d".
  EXPECT_EQ(strformat("%s %d", "50%d", 5), "50%d 5");
  EXPECT_EQ(strformat("%v", Error{"%s"}), "%s");
}

}  // namespace
}  // namespace kelm
