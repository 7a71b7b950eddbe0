#include "os/private_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "base/path.h"
#include "os/file.h"
#include "os/fs.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace kelm::os {
namespace {

// lstat looks at a link itself, not its target. The mask drops the file type and keeps the
// permission, setuid, setgid and sticky bits: 040700 becomes 0700.
mode_t modeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

TEST(CreateAdminOnlyDirPosix, OwnerOnlyWhateverTheUmask) {
  test::TempDir dir;
  // With a umask of 0 no bit is filtered out, so 0700 can only come from the call. The umask
  // belongs to the whole process and is put back before an assertion can leave the test.
  const mode_t old = ::umask(0);
  const auto created = createAdminOnlyDir(dir.file("verified"));
  ::umask(old);
  ASSERT_TRUE(created);
  EXPECT_EQ(modeOf(dir.file("verified")), 0700u);
}

TEST(RunScriptPosix, TheFolderIsTheOwnersAloneWhateverTheUmask) {
  test::TempDir dir;
  test::ScopedEnv env;
  env.setTempFolder(dir.path());
  const mode_t old = ::umask(0);
  const auto script = writeRunScript("run.bat", "@echo off\r\n");
  ::umask(old);
  ASSERT_TRUE(script) << script.error().message;
  EXPECT_EQ(modeOf(parentPath(*script)), 0700u);
}

TEST(CreateNewFilePosix, ALinkIsNeverWrittenThrough) {
  test::TempDir dir;
  dir.write("target", "theirs");
  ASSERT_EQ(::symlink(dir.file("target").c_str(), dir.file("link").c_str()), 0);
  ASSERT_EQ(::symlink(dir.file("nowhere").c_str(), dir.file("dangling").c_str()), 0);
  EXPECT_FALSE(File::createNew(dir.file("link")));
  EXPECT_FALSE(File::createNew(dir.file("dangling")));
  EXPECT_EQ(dir.read("target"), "theirs");
  EXPECT_FALSE(pathExists(dir.file("nowhere")));
}

TEST(ClaimUserDirPosix, CreatedForTheUserAloneWhateverTheUmask) {
  test::TempDir dir;
  const mode_t old = ::umask(0);
  const auto claimed = claimUserDir(dir.file("shared/kelm-user"));
  ::umask(old);
  ASSERT_TRUE(claimed) << claimed.error().message;
  EXPECT_EQ(modeOf(dir.file("shared/kelm-user")), 0700u);
}

TEST(ClaimUserDirPosix, TakesOnlyAFolderNoOtherAccountCanChange) {
  test::TempDir dir;
  ASSERT_TRUE(createDirs(dir.file("mine")));
  ASSERT_EQ(::symlink(dir.file("mine").c_str(), dir.file("link").c_str()), 0);
  struct Case {
    std::string name;
    mode_t mode;
    bool taken;
  } cases[] = {
      {"readable", 0755, true},        {"private", 0700, true},         {"group-writable", 0770, false},
      {"world-writable", 0703, false}, {"sticky-shared", 01777, false},
  };
  for (const auto& c : cases) {
    const std::string path = dir.file(c.name);
    ASSERT_TRUE(createDirs(path));
    // chmod sets the exact bits, which the umask does not touch.
    ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
    EXPECT_EQ(claimUserDir(path).has_value(), c.taken) << c.name;
    EXPECT_EQ(modeOf(path), c.mode) << c.name << ": an existing folder's rights stay as they were";
  }
  const auto link = claimUserDir(dir.file("link"));
  ASSERT_FALSE(link) << "a link, even to the user's own folder";
  EXPECT_NE(link.error().message.find("link"), std::string::npos) << link.error().message;
}

TEST(ClaimUserDirPosix, AnotherAccountsFolderIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can make a folder another account owns";
  test::TempDir dir;
  const std::string theirs = dir.file("kelm-staff");
  ASSERT_TRUE(createDirs(theirs));
  // Mode 0700 passes in the table above, so the owner is the only thing left to refuse.
  ASSERT_EQ(::chmod(theirs.c_str(), 0700), 0);
  ASSERT_EQ(::chown(theirs.c_str(), 1000, 1000), 0);
  const auto claimed = claimUserDir(theirs);
  ASSERT_FALSE(claimed);
  EXPECT_NE(claimed.error().message.find("another account"), std::string::npos) << claimed.error().message;
}

}  // namespace
}  // namespace kelm::os
