/*
 * Checks treeHasLink where there is no link: it succeeds with false, while a path that does not
 * exist gives an error, not false.
 */
#include "os/links.h"

#include <gtest/gtest.h>

#include "os/fs.h"
#include "support/temp_dir.h"

namespace kelm::os {
namespace {

using test::TempDir;

TEST(TreeHasLink, PlainTreesAndFilesHaveNone) {
  TempDir dir;
  dir.write("app/public/index.php", "x");
  dir.write("app/VERSION", "1.6.0");
  ASSERT_TRUE(createDirs(dir.file("app/empty")));
  // A single file and an empty folder are valid roots too.
  for (const char* path : {"", "app", "app/VERSION", "app/empty"}) {
    SCOPED_TRACE(path);
    const auto found = treeHasLink(dir.file(path));
    ASSERT_TRUE(found) << found.error().message;
    EXPECT_FALSE(*found);
  }
}

TEST(TreeHasLink, AMissingPathFails) {
  TempDir dir;
  EXPECT_FALSE(treeHasLink(dir.file("absent")));
}

}  // namespace
}  // namespace kelm::os
