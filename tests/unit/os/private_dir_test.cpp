#include "os/private_dir.h"

#include <gtest/gtest.h>

#include "base/path.h"
#include "os/env.h"
#include "os/file.h"
#include "os/fs.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace kelm::os {
namespace {

using test::TempDir;

TEST(CreateAdminOnlyDir, CreatesAFreshFolderOnly) {
  TempDir dir;
  const std::string folder = dir.file("verified");
  ASSERT_TRUE(createAdminOnlyDir(folder));
  EXPECT_TRUE(isDirectory(folder));
  // The process that made it (an administrator when it matters) can fill it.
  EXPECT_TRUE(writeFile(folder + "/probe", "1"));
  EXPECT_FALSE(createAdminOnlyDir(folder)) << "an existing folder is never taken over";
  dir.write("file", "x");
  EXPECT_FALSE(createAdminOnlyDir(dir.file("file")));
  // A missing parent is an error here, not something to create.
  EXPECT_FALSE(createAdminOnlyDir(dir.file("no/parent")));
}

TEST(ClaimUserDir, CreatesWithParentsAndTakesItsOwnAgain) {
  TempDir dir;
  const std::string folder = dir.file("temp/kelm-user");
  const auto created = claimUserDir(folder);
  ASSERT_TRUE(created) << created.error().message;
  EXPECT_TRUE(isDirectory(folder));
  ASSERT_TRUE(writeFile(folder + "/kelm.lock", "1")) << "the user can fill it";
  const auto again = claimUserDir(folder);
  ASSERT_TRUE(again) << again.error().message;
  // The second claim must keep the contents: the lock file written after the first one is still
  // there.
  EXPECT_EQ(readFile(folder + "/kelm.lock").value_or(""), "1");
}

TEST(ClaimUserDir, AFileInTheWayIsRefused) {
  TempDir dir;
  dir.write("kelm-user", "planted");
  EXPECT_FALSE(claimUserDir(dir.file("kelm-user")));
  // The refusal must leave the file as it was, neither removed nor emptied.
  EXPECT_EQ(readFile(dir.file("kelm-user")).value_or(""), "planted");
}

// The temporary folder of these tests is a fresh one.
class RunScript : public ::testing::Test {
 protected:
  void SetUp() override { env.setTempFolder(temp.path()); }
  TempDir temp;
  test::ScopedEnv env;
};

TEST_F(RunScript, EachGoesIntoANewFolderOfItsOwnBesideWhatOthersPlanted) {
  // Another account's files under the names a script once had are neither used nor changed.
  temp.write("tivara-kelm-finish.bat", "planted");
  (void)createDirs(temp.file("tivara-kelm-finish"));
  const auto first = writeRunScript("tivara-kelm-finish.bat", "@echo one\r\n");
  const auto second = writeRunScript("tivara-kelm-finish.bat", "@echo two\r\n");
  ASSERT_TRUE(first) << first.error().message;
  ASSERT_TRUE(second) << second.error().message;
  for (const auto& [path, bytes] : {std::pair{*first, "@echo one\r\n"}, std::pair{*second, "@echo two\r\n"}}) {
    EXPECT_EQ(baseName(path), "tivara-kelm-finish.bat");
    const std::string folder = parentPath(path);
    EXPECT_EQ(parentPath(folder), tempDir());
    EXPECT_TRUE(baseName(folder).starts_with("tivara-kelm-finish-")) << folder;
    EXPECT_EQ(baseName(folder).size(), std::string_view("tivara-kelm-finish-").size() + 16) << folder;
    EXPECT_EQ(readFile(path).value_or(""), bytes);
    EXPECT_EQ(listFolder(folder).value_or(std::vector<std::string>{}), std::vector<std::string>{baseName(path)});
  }
  EXPECT_NE(parentPath(*first), parentPath(*second));
  EXPECT_EQ(temp.read("tivara-kelm-finish.bat"), "planted");
  EXPECT_EQ(listFolder(temp.file("tivara-kelm-finish")).value_or(std::vector<std::string>{"?"}),
            std::vector<std::string>{});
}

TEST_F(RunScript, AMissingTemporaryFolderFailsAndLeavesNothing) {
  env.setTempFolder(temp.file("gone"));
  EXPECT_FALSE(writeRunScript("x.bat", "@echo off\r\n"));
  EXPECT_FALSE(pathExists(temp.file("gone")));
}

TEST(CreateNewFile, AnyEntryAlreadyThereFailsAndIsLeftAsItWas) {
  TempDir dir;
  dir.write("file", "planted");
  (void)createDirs(dir.file("folder"));
  for (const char* name : {"file", "folder"}) EXPECT_FALSE(File::createNew(dir.file(name))) << name;
  EXPECT_EQ(dir.read("file"), "planted");
  auto fresh = File::createNew(dir.file("fresh"));
  ASSERT_TRUE(fresh) << fresh.error().message;
  ASSERT_TRUE(fresh->write("new"));
  ASSERT_TRUE(fresh->close());
  EXPECT_EQ(dir.read("fresh"), "new");
}

}  // namespace
}  // namespace kelm::os
