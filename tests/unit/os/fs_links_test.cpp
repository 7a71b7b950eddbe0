// Links inside the trees that os/ removes and copies, and links where a copy is to go. POSIX links
// stand in here for what Windows has as junctions and symbolic links: under Wine a POSIX link shows
// as a reparse point.
#include <gtest/gtest.h>

#include <vector>

#include "base/platform.h"
#include "os/fs.h"
#include "support/links.h"
#include "support/temp_dir.h"

namespace kelm::os {
namespace {

using test::makeLink;

// Wine 8 cannot delete a host link to a folder that holds something (it examines the folder the
// link leads to), so there a removal or a copy that must delete such a link fails; it still never
// reaches outside. Windows deletes a junction or a symbolic link as itself.
constexpr bool kWineLinkLimit = kWindows;
using test::TempDir;

// A tree with a link to a folder, a link to a file and a dangling link, beside a folder outside
// the tree that must survive everything done to the tree. Wine shows a host link to a file as that
// file and a dangling one as nothing, so those two are made on POSIX only.
struct LinkedTree {
  TempDir tmp;
  std::string outside = tmp.file("outside");
  std::string tree = tmp.file("tree");

  LinkedTree() {
    EXPECT_TRUE(createDirs(outside + "/deeper"));
    EXPECT_TRUE(writeFile(outside + "/kelm.sqlite", "db"));
    EXPECT_TRUE(writeFile(outside + "/deeper/photo.jpg", "jpg"));
    EXPECT_TRUE(createDirs(tree + "/data"));
    EXPECT_TRUE(writeFile(tree + "/data/own.txt", "own"));
    makeLink(outside, tree + "/data/moved");
    if (kWindows) return;
    makeLink(outside + "/kelm.sqlite", tree + "/file-link");
    makeLink(tmp.file("nowhere"), tree + "/dangling");
  }

  void expectOutsideWhole() const {
    EXPECT_EQ(readFile(outside + "/kelm.sqlite").value_or(""), "db");
    EXPECT_EQ(readFile(outside + "/deeper/photo.jpg").value_or(""), "jpg");
  }
};

TEST(FsLinks, EntryKindDoesNotFollow) {
  LinkedTree t;
  struct Case {
    std::string path;
    EntryKind kind;
  };
  std::vector<Case> cases = {
      {t.tree + "/data", EntryKind::folder},
      {t.tree + "/data/own.txt", EntryKind::file},
      {t.tree + "/data/moved", EntryKind::link},
      {t.tree + "/missing", EntryKind::missing},
  };
  if (!kWindows)
    cases.insert(cases.end(), {{t.tree + "/file-link", EntryKind::link}, {t.tree + "/dangling", EntryKind::link}});
  for (const auto& c : cases) EXPECT_EQ(entryKind(c.path).value_or(EntryKind::missing), c.kind) << c.path;
}

TEST(FsLinks, RemoveAllRemovesLinksAsLinks) {
  LinkedTree t;
  const auto removed = removeAll(t.tree);
  t.expectOutsideWhole();
  LinkedTree u;
  const auto linkRemoved = removeAll(u.tree + "/data/moved");  // the link itself as the tree
  u.expectOutsideWhole();
  if (kWineLinkLimit) return;
  ASSERT_TRUE(removed) << removed.error().message;
  EXPECT_FALSE(pathExists(t.tree));
  ASSERT_TRUE(linkRemoved) << linkRemoved.error().message;
  EXPECT_FALSE(pathExists(u.tree + "/data/moved"));
}

TEST(FsLinks, CopyTreeLeavesLinksOut) {
  LinkedTree t;
  const std::string copy = t.tmp.file("copy");
  ASSERT_TRUE(copyTree(t.tree, copy));
  EXPECT_EQ(readFile(copy + "/data/own.txt").value_or(""), "own");
  for (const char* name : {"/data/moved", "/file-link", "/dangling"}) EXPECT_FALSE(pathExists(copy + name)) << name;
  t.expectOutsideWhole();
}

TEST(FsLinks, CopiesReplaceLinksAtTheDestination) {
  LinkedTree t;
  const std::string source = t.tmp.file("source");
  t.tmp.write("source/app.php", "new app");
  t.tmp.write("source/data/own.txt", "new own");
  t.tmp.write("source/data/moved/kelm.sqlite", "new db");

  // The tree's folder "data/moved" and file "file-link" are links out of it; "dangling" leads nowhere.
  ASSERT_TRUE(copyFile(source + "/app.php", t.tree + "/file-link"));
  ASSERT_TRUE(copyFile(source + "/app.php", t.tree + "/dangling"));
  const auto copied = copyTree(source, t.tree);
  if (kWineLinkLimit) {
    EXPECT_FALSE(pathExists(t.outside + "/app.php"));
    return t.expectOutsideWhole();
  }
  ASSERT_TRUE(copied) << copied.error().message;
  for (const char* name : {"/file-link", "/dangling", "/data/moved"})
    EXPECT_NE(entryKind(t.tree + name).value_or(EntryKind::link), EntryKind::link) << name;
  EXPECT_EQ(readFile(t.tree + "/file-link").value_or(""), "new app");
  EXPECT_EQ(readFile(t.tree + "/data/moved/kelm.sqlite").value_or(""), "new db");
  EXPECT_FALSE(pathExists(t.tmp.file("nowhere")));
  t.expectOutsideWhole();

  // The destination itself a link to a folder outside.
  const std::string linked = t.tmp.file("linked");
  makeLink(t.outside, linked);
  ASSERT_TRUE(copyTree(source, linked));
  EXPECT_EQ(entryKind(linked).value_or(EntryKind::link), EntryKind::folder);
  EXPECT_FALSE(pathExists(t.outside + "/app.php"));
  t.expectOutsideWhole();
}

}  // namespace
}  // namespace kelm::os
