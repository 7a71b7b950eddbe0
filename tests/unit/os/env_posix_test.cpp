/*
 * Sets TMPDIR and an argument array by hand and checks that tempDir() tidies the one into a plain
 * path and that commandLineArgs() passes on the other byte for byte.
 */
#include <gtest/gtest.h>

#include "os/env.h"
#include "os/self.h"
#include "os_test_support.h"

namespace kelm::os {
namespace {

TEST(EnvPosix, TempDirFromTmpdirCleaned) {
  test::ScopedEnv scope;
  // In the fourth row the doubled slash and the dot vanish and x/.. cancels out, leaving /var/tmp.
  const struct {
    std::optional<std::string> tmpdir;
    std::string expected;
  } cases[] = {
      {std::nullopt, "/tmp"},
      {"", "/tmp"},
      {"/var/tmp/", "/var/tmp"},
      {"/var//tmp/./x/../", "/var/tmp"},
      {"/", "/"},
      {"/home/Ελένη/tmp", "/home/Ελένη/tmp"},
  };
  for (const auto& c : cases) {
    scope.set("TMPDIR", c.tmpdir);
    EXPECT_EQ(tempDir(), c.expected) << c.tmpdir.value_or("(unset)");
  }
}

TEST(SelfPosix, CommandLineArgsAreThoseAfterTheProgramName) {
  std::string program = "TivaraKelm.exe", studio = "/studio", greek = "Φάκελος με κενά", empty;
  char* argv[] = {program.data(), studio.data(), greek.data(), empty.data(), nullptr};
  EXPECT_EQ(commandLineArgs(4, argv), (std::vector<std::string>{"/studio", "Φάκελος με κενά", ""}));
  // argv still holds three more strings here, so the count sets the end.
  EXPECT_TRUE(commandLineArgs(1, argv).empty());
}

}  // namespace
}  // namespace kelm::os
