/*
 * Puts one symbolic link into a small tree for each case and expects treeHasLink to report it,
 * whether the link is the root asked about, lies deep inside, leads out of the tree or points at
 * nothing.
 */
#include "os/links.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include "os/fs.h"
#include "support/temp_dir.h"

namespace kelm::os {
namespace {

using test::TempDir;

TEST(TreeHasLinkPosix, ALinkAnywhereCountsAndIsNotFollowed) {
  const struct {
    const char* name;
    const char* link;    // made in the tree, relative to it
    const char* target;  // what it points to
    const char* looked;  // the path asked about
  } cases[] = {
      {"the root itself", "w", "elsewhere", "w"},
      {"deep file link", "w/app/public/index.php", "/etc/hostname", "w"},
      {"folder link to outside", "w/app/public/data", "/etc", "w"},
      {"dangling link", "w/app/x", "absent", "w"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    ASSERT_TRUE(createDirs(dir.file("elsewhere")));
    ASSERT_TRUE(createDirs(dir.file("w/app/public")));
    dir.write("w/app/VERSION", "1.6.0");
    // The folder made above has to go first, since symlink fails on a name that is taken.
    if (std::string(c.link) == "w") {
      ASSERT_TRUE(removeAll(dir.file("w")));
    }
    // "absent" becomes a path in the temporary folder that is not created, so that link dangles.
    const std::string target = c.target[0] == '/' ? c.target : dir.file(c.target);
    ASSERT_EQ(::symlink(target.c_str(), dir.file(c.link).c_str()), 0);
    const auto found = treeHasLink(dir.file(c.looked));
    ASSERT_TRUE(found) << found.error().message;
    EXPECT_TRUE(*found);
  }
}

}  // namespace
}  // namespace kelm::os
