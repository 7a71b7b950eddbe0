// What a switch keeps of the files' identity and permissions, which only a POSIX host shows.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "launcher/update/apply.h"
#include "os/fs.h"
#include "support/installed_update.h"

namespace kelm {
namespace {

struct stat statOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st;
}

using SwitchPosix = test::InstalledUpdate;

// The kept executable is the installed one under a second name, so it still runs from there; the
// shop data is the same file in its new place, never a copy.
TEST_F(SwitchPosix, TheKeptExecutableRunsAndTheDataIsMovedNotCopied) {
  ASSERT_EQ(::chmod(install.file("TivaraKelm.exe").c_str(), 0755), 0);
  staged.write("TivaraKelm.exe.new", "exe 1.6.0");
  const ino_t data = statOf(install.file("app/data/kelm.sqlite")).st_ino;
  ASSERT_TRUE(applyStagedFiles(layout, staged.path()));
  EXPECT_EQ(statOf(install.file("runtime/previous-version/TivaraKelm.exe")).st_mode & 07777, 0755u);
  EXPECT_EQ(statOf(install.file("TivaraKelm.exe")).st_mode & 07777, 0755u) << "the new one runs as the old did";
  EXPECT_EQ(statOf(install.file("app/data/kelm.sqlite")).st_ino, data);
}

// A staged tree that cannot be written whole (here a FIFO, which is never read): the installed
// version stays as it was, and nothing is left to finish.
TEST_F(SwitchPosix, ANewVersionThatCannotBeWrittenWholeChangesNothing) {
  ASSERT_EQ(::mkfifo(staged.file("app/public/pipe.php").c_str(), 0600), 0);
  const auto applied = applyStagedFiles(layout, staged.path());
  ASSERT_FALSE(applied);
  EXPECT_TRUE(applied.error().message.starts_with("αντιγραφή αρχείων:\n")) << applied.error().message;
  EXPECT_EQ(install.read("app/VERSION"), "1.5.11");
  EXPECT_EQ(install.read("app/public/index.php"), "old index");
  EXPECT_EQ(install.read("TivaraKelm.exe"), "exe 1.5.11");
  EXPECT_FALSE(os::pathExists(install.file("runtime/next-version.partial")));
  EXPECT_FALSE(os::pathExists(install.file("runtime/next-version")));
}

}  // namespace
}  // namespace kelm
