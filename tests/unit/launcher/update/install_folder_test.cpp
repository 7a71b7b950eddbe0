/*
 * Tests the two folder operations an update relies on: copying a tree over an existing one while
 * leaving out named top-level entries, and finding out whether a folder can be written to.
 * Failures are produced without changing permissions, by putting a folder where a file must go or
 * a file where a folder must go.
 */
#include "launcher/update/install_folder.h"

#include <gtest/gtest.h>

#include "os/fs.h"
#include "support/temp_dir.h"

namespace kelm {
namespace {

using test::TempDir;

TEST(CopyTreeSkip, TopLevelDataInAnyCaseIsLeftOutDeeperDataIsCopied) {
  for (const char* name : {"data", "Data", "DATA"}) {
    SCOPED_TRACE(name);
    TempDir src, dst;
    src.write(std::string(name) + "/kelm.sqlite", "package db");
    src.write("public/data/x.txt", "deep");
    src.write("public/index.php", "new index");
    dst.write("data/kelm.sqlite", "user db");
    dst.write("public/index.php", "old index");
    dst.write("public/only-here.php", "kept");
    // The skip list says "data" in lower case and must match Data and DATA too, but at the top
    // level only: public/data is copied. The copy merges, so files that exist only in the
    // destination stay.
    ASSERT_TRUE(copyTreeSkip(src.path(), dst.path(), {"data"}));
    EXPECT_EQ(dst.read("data/kelm.sqlite"), "user db");
    EXPECT_EQ(dst.read("public/data/x.txt"), "deep");
    EXPECT_EQ(dst.read("public/index.php"), "new index");
    EXPECT_EQ(dst.read("public/only-here.php"), "kept");
  }
}

TEST(CopyTreeSkip, TopLevelFileNamedDataIsLeftOutToo) {
  TempDir src, dst;
  src.write("DATA", "file");
  src.write("VERSION", "1.6.0");
  ASSERT_TRUE(copyTreeSkip(src.path(), dst.file("new/app"), {"data"}));  // parents created
  EXPECT_FALSE(os::pathExists(dst.file("new/app/DATA")));
  EXPECT_EQ(dst.read("new/app/VERSION"), "1.6.0");
}

TEST(CopyTreeSkip, StopsAtTheFirstFailureInLexicalOrder) {
  TempDir src, dst;
  src.write("a/1.txt", "a1");
  src.write("b.txt", "b");
  src.write("c/1.txt", "c1");
  (void)os::createDirs(dst.file("b.txt/blocker"));  // a folder where the file must go
  // Traced in order: a/1.txt is copied, b.txt meets the folder and fails, and c is not reached, so
  // not even its folder appears.
  const auto copied = copyTreeSkip(src.path(), dst.path(), {});
  ASSERT_FALSE(copied);
  EXPECT_FALSE(copied.error().message.empty());
  EXPECT_EQ(dst.read("a/1.txt"), "a1");
  EXPECT_FALSE(os::pathExists(dst.file("c")));
}

TEST(CopyTreeSkip, MissingSourceFails) {
  TempDir dst;
  EXPECT_FALSE(copyTreeSkip(dst.file("absent"), dst.file("out"), {}));
}

TEST(DirWritable, CreatesTheFolderAndLeavesNoProbe) {
  TempDir dir;
  EXPECT_TRUE(dirWritable(dir.file("a/b")));
  EXPECT_TRUE(os::isDirectory(dir.file("a/b")));
  EXPECT_FALSE(os::pathExists(dir.file("a/b/.write-test")));
}

TEST(DirWritable, FalseWhenTheFolderOrTheProbeCannotBeMade) {
  // Three ways to fail: the path itself is a file, its parent is a file, or the probe's name is
  // already taken by a folder.
  TempDir dir;
  dir.write("file", "x");
  EXPECT_FALSE(dirWritable(dir.file("file")));
  EXPECT_FALSE(dirWritable(dir.file("file/below")));
  (void)os::createDirs(dir.file("busy/.write-test"));
  EXPECT_FALSE(dirWritable(dir.file("busy")));
}

}  // namespace
}  // namespace kelm
