#include "launcher/update/rollback.h"

#include <gtest/gtest.h>

#include "launcher/update/apply.h"
#include "os/fs.h"
#include "support/installed_update.h"
#include "support/temp_dir.h"

namespace kelm {
namespace {

using test::TempDir;

TEST(TrialPending, TheMarkerNamesTheInstalledVersionOrAnyInOlderMarkers) {
  struct Case {
    const char* marker;
    bool pending;
  } cases[] = {{"1.6.0\n", true}, {"1", true}, {"1.5.11", false}, {"", false}, {nullptr, false}};
  for (const auto& c : cases) {
    TempDir install, perUser;
    install.write("app/VERSION", "1.6.0");
    if (c.marker) perUser.write("runtime/just-updated", c.marker);
    const Layout layout = layoutOf(install.path(), perUser.path(), perUser.path());
    EXPECT_EQ(trialPending(layout), c.pending) << (c.marker ? c.marker : "(none)");
    // A marker of another version was left by a put-back cut short: it goes.
    EXPECT_EQ(os::pathExists(layout.justUpdated), c.pending) << (c.marker ? c.marker : "(none)");
  }
}

// 1.6.0 installed over 1.5.11, whose first start failed for an account that could not change the
// install folder: it runs 1.5.11 from the kept folder (its note).
struct RunsKept : test::InstalledUpdate {
  void SetUp() override {
    InstalledUpdate::SetUp();
    ASSERT_TRUE(applyStagedFiles(layout, staged.path()));
    perUser.write("runtime/run-previous", "1.6.0\n1.5.11\n");
  }
};

TEST_F(RunsKept, AnAccountThatMayChangeTheProgramPutsTheKeptVersionBackForAll) {
  const StartPlan run = planStart(layout, true);
  EXPECT_EQ(run.layout.appDir, layout.appDir);
  EXPECT_TRUE(run.restartExe.empty()) << "the executable did not change";
  EXPECT_EQ(install.read("app/VERSION"), "1.5.11");
  EXPECT_EQ(install.read("app/public/index.php"), "old index");
  EXPECT_FALSE(os::pathExists(perUser.file("runtime/run-previous")));
}

TEST_F(RunsKept, TheKeptExecutableRunningMakesWayForTheInstalledOne) {
  Layout kept = layout;
  kept.runningKept = true;
  const StartPlan run = planStart(kept, true);
  EXPECT_EQ(run.restartExe, layout.exe);
}

TEST_F(RunsKept, ANoteThatNoLongerFitsTheInstallFolderGoes) {
  install.write("app/VERSION", "1.7.0");  // another update came in the meantime
  const StartPlan run = planStart(layout, true);
  EXPECT_FALSE(os::pathExists(perUser.file("runtime/run-previous")));
  EXPECT_EQ(run.layout.appDir, layout.appDir);
  EXPECT_TRUE(run.restartExe.empty());
  EXPECT_EQ(install.read("app/VERSION"), "1.7.0");
}

// 1.6.0 installed over 1.5.11 by another account: no marker here, the previous version kept.
struct AnotherAccountsUpdate : test::InstalledUpdate {
  void SetUp() override {
    InstalledUpdate::SetUp();
    ASSERT_TRUE(applyStagedFiles(layout, staged.path()));
  }
};

TEST_F(AnotherAccountsUpdate, IsATrialHereUntilItHoldsForThisAccount) {
  EXPECT_TRUE(trialPending(layout));
  Layout runsKept = layout;
  runsKept.runningKept = true;
  EXPECT_FALSE(trialPending(runsKept));
  EXPECT_FALSE(trialPending(withApp(layout, layout.kept.app))) << "the kept version is no trial";
  perUser.write("runtime/run-previous", "1.6.0\n1.5.11\n");
  EXPECT_FALSE(trialPending(layout)) << "this account runs the kept version";
  ASSERT_TRUE(os::removeFile(perUser.file("runtime/run-previous")));

  trialHeld(layout);  // no marker: no message either
  EXPECT_EQ(perUser.read("runtime/held-version"), "1.6.0");
  EXPECT_FALSE(trialPending(layout));
  install.write("app/VERSION", "1.6.1");  // the next update
  EXPECT_TRUE(trialPending(layout));
}

TEST_F(AnotherAccountsUpdate, IsNoTrialOnceNothingIsKept) {
  ASSERT_TRUE(os::removeAll(layout.kept.dir));
  EXPECT_FALSE(trialPending(layout));
}

TEST(LayoutOfProgramFolder, TheKeptFolderBelongsToItsInstallFolder) {
  TempDir install;
  const Layout kept = layoutOfProgramFolder(install.file("runtime/previous-version"));
  EXPECT_TRUE(kept.runningKept);
  EXPECT_EQ(kept.installDir, install.path());
  const Layout plain = layoutOfProgramFolder(install.path());
  EXPECT_FALSE(plain.runningKept);
  EXPECT_FALSE(layoutOfProgramFolder(install.file("previous-version")).runningKept);
}

}  // namespace
}  // namespace kelm
