/*
 * Covers splitting a version into three numbers, comparing two versions by those numbers and
 * reading the installed version from a folder. Parsing reports no failure: a field that cannot be
 * read counts as zero, so odd text still compares.
 */
#include "launcher/update/version.h"

#include <gtest/gtest.h>

#include <limits>

#include "base/version.h"
#include "support/temp_dir.h"

namespace kelm {
namespace {

constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
constexpr auto kMin = std::numeric_limits<std::int64_t>::min();

// Each field is read on its own: "11-beta" is no number and gives 0, not 11. Missing fields are 0,
// a fourth is ignored, and numbers out of range stop at the nearest limit.
TEST(ParseVer, Table) {
  struct Case {
    const char* text;
    VersionTriple triple;
  } cases[] = {
      {"1.5.11", {1, 5, 11}},
      {"2", {2, 0, 0}},
      {"1.5.11-beta", {1, 5, 0}},
      {"v1.6", {0, 6, 0}},
      {"1.6.0.7", {1, 6, 0}},
      {" 1.6.0\n", {1, 6, 0}},
      {"1.6.0-rc1", {1, 6, 0}},
      {"-1.+2.3", {-1, 2, 3}},
      {"1. 2.3", {1, 0, 3}},
      {"1..3", {1, 0, 3}},
      {"", {0, 0, 0}},
      {"+.-.x", {0, 0, 0}},
      {"9223372036854775807.9223372036854775808.99999999999999999999999", {kMax, kMax, kMax}},
      {"-9223372036854775808.-9223372036854775809.-1", {kMin, kMin, -1}},
      {"1.5.١", {1, 5, 0}},
  };
  for (const auto& c : cases) EXPECT_EQ(parseVer(c.text), c.triple) << c.text;
}

// Fields compare as numbers, so 1.10.0 is above 1.9.9, and "v2" counts as 0.0.0.
TEST(VersionLess, ComparesFieldByField) {
  struct Case {
    const char* a;
    const char* b;
    bool less;
  } cases[] = {
      {"1.5.11", "1.6.0", true},   {"1.6.0", "1.5.11", false},  {"1.6.0", "1.6.0", false},
      {"1.6.0", "1.6.0-rc1", false}, {"1.6", "1.6.0", false},   {"1.5.99", "1.6", true},
      {"1.10.0", "1.9.9", false},  {"v2", "1.0.0", true},       {"-1", "0", true},
  };
  for (const auto& c : cases) EXPECT_EQ(versionLess(c.a, c.b), c.less) << c.a << " < " << c.b;
}

TEST(LocalVersion, TrimmedFileElseTheBuiltInVersion) {
  test::TempDir app;
  // No VERSION file exists yet at this point.
  EXPECT_EQ(localVersion(app.path()), version);
  app.write("VERSION", " \t\n");
  EXPECT_EQ(localVersion(app.path()), version);
  app.write("VERSION", "2.0.1\n");
  EXPECT_EQ(localVersion(app.path()), "2.0.1");
}

}  // namespace
}  // namespace kelm
