/*
 * Changes variables in the test process's own environment and reads them back through getEnv(),
 * envOr() and environment(), which must agree. It then checks what the system reports about the
 * temporary folder, the user and the running program, in the form that callers need to build paths
 * from it.
 */
#include "os/env.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "os/self.h"
#include "os_test_support.h"

namespace kelm::os {
namespace {

TEST(Env, SetReadAndRemove) {
  test::ScopedEnv scope;
  const struct {
    std::string name;
    std::string value;
  } cases[] = {
      {"KELM_OS_TEST_PLAIN", "value with spaces"},
      {"KELM_OS_TEST_GREEK", "Φωτογραφίες=μου"},
      {"KELM_OS_TEST_EMPTY", ""},
      {"KELM_OS_TEST_LONG", std::string(5000, 'x')},
  };
  for (const auto& c : cases) {
    scope.set(c.name, c.value);
    EXPECT_EQ(getEnv(c.name), c.value) << c.name;
    EXPECT_EQ(envOr(c.name), c.value) << c.name;
    const auto entries = environment();
    // The Greek value has an equals sign of its own, which must come through unchanged.
    EXPECT_NE(std::find(entries.begin(), entries.end(), c.name + "=" + c.value), entries.end()) << c.name;
    scope.set(c.name, std::nullopt);
    // getEnv() tells a removed variable from an empty one, while envOr() gives an empty string for
    // both.
    EXPECT_EQ(getEnv(c.name), std::nullopt) << c.name;
    EXPECT_EQ(envOr(c.name), "") << c.name;
  }
}

TEST(Env, NamesFollowTheSystemsCaseRule) {
  test::ScopedEnv scope;
  scope.set("KELM_OS_TEST_CASE", "x");
  // Windows compares variable names without regard to case, POSIX systems do not.
  EXPECT_EQ(getEnv("kelm_os_test_case").has_value(), kWindows);
}

TEST(Env, TempDirIsAnExistingFolderWithoutTrailingSeparator) {
  const std::string dir = tempDir();
  ASSERT_FALSE(dir.empty());
  EXPECT_TRUE(isDirectory(dir)) << dir;
  EXPECT_NE(dir.back(), '/') << dir;
  EXPECT_NE(dir.back(), '\\') << dir;
}

TEST(Env, UserNameIsKnown) {
  const std::string name = userName();
  EXPECT_FALSE(name.empty());
  EXPECT_EQ(name.find_first_of("/\\"), std::string::npos) << name << ": it goes into a folder name";
}

TEST(Self, ExecutablePathIsThisTestProgram) {
  const auto path = executablePath();
  ASSERT_TRUE(path) << path.error().message;
  EXPECT_TRUE(isRegularFile(*path)) << *path;
  EXPECT_TRUE(fsPath(*path).is_absolute()) << *path;
  EXPECT_EQ(utf8Path(fsPath(*path).filename()), test::exeName("unit_tests"));
}

}  // namespace
}  // namespace kelm::os
