/*
 * Follows the previous version through its life: kept under runtime/previous-version when an
 * update is applied, put back when the new version fails, and then gone. Markers in the install
 * folder carry the state between runs: update-applying names a staged folder whose copy is
 * unfinished, rollback-applying names the failed version whose put-back is unfinished, and
 * failed-version remembers a version that did not work. The tests write these files by hand to
 * imitate a program stopped half-way.
 */
#include "launcher/update/keep.h"

#include <gtest/gtest.h>

#include "launcher/update/apply.h"
#include "os/fs.h"
#include "support/installed_update.h"
#include "support/temp_dir.h"

namespace kelm {
namespace {

using test::TempDir;

// The staged 1.6.0 also brings a new executable and a page, and drops a page of 1.5.11.
struct Installed : test::InstalledUpdate {
  void SetUp() override {
    // The base set-up must come first: it prepares the folders and the layout that the lines below
    // add to.
    InstalledUpdate::SetUp();
    install.write("app/public/only-old.php", "old page");
    staged.write("TivaraKelm.exe.new", "exe 1.6.0");
    staged.write("app/public/added/new.php", "new page");
  }
};

TEST_F(Installed, AnUpdateKeepsThePreviousVersionWholeWithoutItsData) {
  // Leftovers from earlier updates: an older kept version must be replaced, not mixed with the new
  // one, and the unfinished .partial folder must go.
  install.write("runtime/previous-version/app/public/index.php", "an older kept version");
  install.write("runtime/previous-version.partial/app/VERSION", "a keeping cut short");
  ASSERT_TRUE(applyStagedFiles(layout, staged.path()));
  EXPECT_EQ(install.read("TivaraKelm.exe"), "exe 1.6.0");
  EXPECT_EQ(install.read("runtime/previous-version/TivaraKelm.exe"), "exe 1.5.11");
  EXPECT_EQ(install.read("runtime/previous-version/app/public/index.php"), "old index");
  EXPECT_EQ(install.read("runtime/previous-version/app/VERSION"), "1.5.11");
  EXPECT_FALSE(os::pathExists(install.file("runtime/previous-version/app/data")));
  EXPECT_FALSE(os::pathExists(install.file("runtime/previous-version.partial")));
  EXPECT_TRUE(hasKept(layout));
  EXPECT_TRUE(keptExeDiffers(layout));
}

TEST_F(Installed, AnInterruptedCopyIsFinishedWithoutKeepingTheHalfNewFolder) {
  ASSERT_TRUE(keepPrevious(layout));
  install.write("app/public/index.php", "half new");
  // The marker names the same staged folder that is applied next, so this run counts as finishing
  // the earlier one. Keeping again here would replace the good copy of 1.5.11 with the half new
  // folder.
  install.write("runtime/update-applying", staged.path());
  ASSERT_TRUE(applyStagedFiles(layout, staged.path()));
  EXPECT_EQ(install.read("runtime/previous-version/app/public/index.php"), "old index");
}

TEST_F(Installed, PuttingTheKeptVersionBackRestoresItExactlyForEveryAccount) {
  ASSERT_TRUE(applyStagedFiles(layout, staged.path()));
  // The second argument is the version that failed; it ends up in the record that
  // versionFailedHere reads below.
  ASSERT_TRUE(restoreKept(layout, "1.6.0"));
  EXPECT_EQ(install.read("TivaraKelm.exe"), "exe 1.5.11");
  EXPECT_EQ(install.read("app/public/index.php"), "old index");
  EXPECT_EQ(install.read("app/public/only-old.php"), "old page");
  EXPECT_EQ(install.read("app/VERSION"), "1.5.11");
  EXPECT_FALSE(os::pathExists(install.file("app/public/added"))) << "what the failed version added goes";
  EXPECT_EQ(install.read("app/data/kelm.sqlite"), "user db");
  EXPECT_FALSE(os::pathExists(install.file("runtime/rollback-applying")));
  EXPECT_FALSE(os::pathExists(install.file("runtime/previous-version"))) << "never put back twice";
  EXPECT_TRUE(versionFailedHere(layout, "1.6.0"));
  // With the marker gone there is nothing to resume, so a later start does not repeat the
  // put-back.
  EXPECT_FALSE(resumeRestore(layout));
}

TEST_F(Installed, AnInterruptedPutBackIsFinishedAtTheNextStart) {
  ASSERT_TRUE(applyStagedFiles(layout, staged.path()));
  // The marker's text is the failed version. It is all the next start has to write the failure
  // record from, which is why 1.6.0 is known as failed at the end.
  install.write("runtime/rollback-applying", "1.6.0");
  perUser.write("runtime/just-updated", "1.6.0");
  EXPECT_TRUE(resumeRestore(layout)) << "the executable changed under the running program";
  EXPECT_EQ(install.read("TivaraKelm.exe"), "exe 1.5.11");
  EXPECT_EQ(install.read("app/VERSION"), "1.5.11");
  EXPECT_FALSE(os::pathExists(install.file("runtime/rollback-applying")));
  EXPECT_FALSE(os::pathExists(perUser.file("runtime/just-updated"))) << "the failed trial is over";
  EXPECT_TRUE(versionFailedHere(layout, "1.6.0")) << "interrupted before its record, the failed version is remembered";
}

TEST_F(Installed, AnUpdateOverAFailedVersionThisAccountDoesNotRunKeepsTheOneThatWorked) {
  ASSERT_TRUE(applyStagedFiles(layout, staged.path()));  // 1.6.0 in place, 1.5.11 kept
  TempDir next;
  next.write("app/public/index.php", "1.6.1 index");
  next.write("app/VERSION", "1.6.1");
  // The third argument names the installed version as failed. Keeping it would lose 1.5.11, the
  // last one that worked, so the kept copy stays and 1.6.1 goes over that version instead of over
  // 1.6.0.
  ASSERT_TRUE(applyStagedFiles(layout, next.path(), "1.6.0"));
  EXPECT_EQ(install.read("runtime/previous-version/app/VERSION"), "1.5.11");
  EXPECT_EQ(install.read("runtime/previous-version/TivaraKelm.exe"), "exe 1.5.11");
  EXPECT_EQ(install.read("app/VERSION"), "1.6.1");
  EXPECT_FALSE(os::pathExists(install.file("app/public/added"))) << "the update went over the version that worked";
}

TEST(VersionFailedHere, TheInstallFoldersRecordOrThisAccounts) {
  // Either record is enough, and a line break at its end does not matter. Versions are compared by
  // value: 1.6 equals 1.6.0. An empty record names no version, so it must not match even 0.0.0.
  struct Case {
    const char* installRecord;
    const char* userRecord;
    const char* offered;
    bool failed;
  } cases[] = {
      {"1.6.0\n", nullptr, "1.6.0", true}, {nullptr, "1.6.0", "1.6.0", true}, {"1.6.0", nullptr, "1.6.1", false},
      {"1.6", nullptr, "1.6.0", true},     {"", nullptr, "0.0.0", false},     {nullptr, nullptr, "1.6.0", false},
  };
  for (const auto& c : cases) {
    TempDir install, perUser;
    if (c.installRecord) install.write("runtime/failed-version", c.installRecord);
    if (c.userRecord) perUser.write("runtime/failed-version", c.userRecord);
    EXPECT_EQ(versionFailedHere(layoutOf(install.path(), perUser.path(), perUser.path()), c.offered), c.failed)
        << c.offered;
  }
}

}  // namespace
}  // namespace kelm
