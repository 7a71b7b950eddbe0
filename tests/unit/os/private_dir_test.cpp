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
  EXPECT_FALSE(createAdminOnlyDir(dir.file("no/parent")));
}

}  // namespace
}  // namespace kelm::os
