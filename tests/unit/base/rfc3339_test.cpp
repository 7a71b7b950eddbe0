/*
 * Checks the conversion between seconds since 1970 in UTC and RFC 3339 text. Writing has one form,
 * whole seconds with Z; reading accepts the other forms as well, and what was written must read
 * back as the same second.
 */
#include "base/rfc3339.h"

#include <gtest/gtest.h>

namespace kelm {
namespace {

TEST(FormatRfc3339Utc, WholeSecondsAndZ) {
  struct Case {
    std::int64_t seconds;
    const char* text;
  } cases[] = {
      {0, "1970-01-01T00:00:00Z"},
      {1786697924, "2026-08-14T08:58:44Z"},
      {951782400, "2000-02-29T00:00:00Z"},   // leap day of a century divisible by 400
      {4107542399, "2100-02-28T23:59:59Z"},  // 2100 is no leap year
      {-1, "1969-12-31T23:59:59Z"},
  };
  for (const auto& c : cases) EXPECT_EQ(formatRfc3339Utc(c.seconds), c.text) << c.seconds;
}

TEST(ParseRfc3339, EveryFormOfTheRfc) {
  struct Case {
    const char* text;
    std::int64_t seconds;
  } cases[] = {
      {"2026-08-14T08:58:44Z", 1786697924},
      {"2026-08-14t08:58:44z", 1786697924},
      {"2026-08-14T08:58:44.999999Z", 1786697924},
      {"2026-08-14T10:58:44+02:00", 1786697924},
      {"2026-08-14T03:28:44-05:30", 1786697924},
      {"2026-08-14T08:58:44.5+00:00", 1786697924},
      {"1969-12-31T23:59:59Z", -1},
      {"2016-12-31T23:59:60Z", 1483228800},  // leap second: the instant after 23:59:59
  };
  // An offset is taken off the local time: 10:58:44+02:00 and 03:28:44-05:30 both give 08:58:44
  // UTC. Fractions are cut, not rounded, so 44.999999 stays at second 44.
  for (const auto& c : cases) {
    const auto parsed = parseRfc3339(c.text);
    ASSERT_TRUE(parsed) << c.text;
    EXPECT_EQ(*parsed, c.seconds) << c.text;
  }
}

TEST(ParseRfc3339, RefusesWhatIsNotOneDateTime) {
  // The whole text has to match, so even one blank at either end is refused, and the day must
  // exist in its month and year.
  for (const char* text : {"", "not a time", "2026-08-14", "2026-08-14T08:58:44", "2026-08-14 08:58:44Z",
                           "2026-8-14T08:58:44Z", "2026-13-01T00:00:00Z", "2026-02-29T00:00:00Z",
                           "2026-04-31T00:00:00Z", "2026-08-14T24:00:00Z", "2026-08-14T08:60:00Z",
                           "2026-08-14T08:58:44.Z", "2026-08-14T08:58:44+0200", "2026-08-14T08:58:44+24:00",
                           "2026-08-14T08:58:44Z ", " 2026-08-14T08:58:44Z", "2026-08-14T08:58:44ZZ",
                           "1786697924"}) {
    EXPECT_FALSE(parseRfc3339(text)) << text;
  }
}

TEST(Rfc3339, WrittenTextReadsBackAsTheSameSecond) {
  // 253402300799 is the last second of the year 9999, the highest that four digits can write;
  // -86401 falls on 30 December 1969.
  for (const std::int64_t seconds : {0LL, 1LL, 86399LL, 86400LL, 1786697924LL, 253402300799LL, -86401LL}) {
    EXPECT_EQ(parseRfc3339(formatRfc3339Utc(seconds)), seconds) << seconds;
  }
}

}  // namespace
}  // namespace kelm
