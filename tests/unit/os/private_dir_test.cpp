/*
 * Checks the rules for private folders that hold on each platform. createAdminOnlyDir insists on
 * making the folder itself, while claimUserDir also makes missing parents and accepts a folder it
 * made earlier.
 */
#include "os/private_dir.h"

#include <gtest/gtest.h>

#include "os/fs.h"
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

}  // namespace
}  // namespace kelm::os
