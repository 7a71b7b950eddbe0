#include "launcher/update/switch.h"

#include <functional>

#include <gtest/gtest.h>

#include "launcher/update/apply.h"
#include "launcher/update/keep.h"
#include "os/fs.h"
#include "support/installed_update.h"
#include "support/temp_dir.h"

namespace kelm {
namespace {

using test::TempDir;

// The staged 1.6.0 also brings a new executable and a page, and drops a page of 1.5.11; 1.5.11
// holds a database beside its pages and a file it wrote itself.
struct Installed : test::InstalledUpdate {
  void SetUp() override {
    InstalledUpdate::SetUp();
    install.write("app/public/only-old.php", "old page");
    install.write("app/shop.SQLite", "shop db");
    install.write("app/cache/thumbs.txt", "written at run time");
    staged.write("TivaraKelm.exe.new", "exe 1.6.0");
    staged.write("app/public/added/new.php", "new page");
    staged.write("app/data/kelm.sqlite", "the package's own data");
  }

  void expectOldVersionWholeAt(const std::string& folder) {
    EXPECT_EQ(install.read(folder + "/public/index.php"), "old index");
    EXPECT_EQ(install.read(folder + "/public/only-old.php"), "old page");
    EXPECT_EQ(install.read(folder + "/VERSION"), "1.5.11");
    EXPECT_FALSE(os::pathExists(install.file(folder + "/public/added")));
  }
};

TEST_F(Installed, AnUpdateSwitchesTreesAndKeepsThePreviousVersionWhole) {
  install.write("runtime/previous-version/app/public/index.php", "an older kept version");
  install.write("runtime/previous-version.partial/app/VERSION", "a removal cut short");
  ASSERT_TRUE(applyStagedFiles(layout, staged.path()));
  EXPECT_EQ(install.read("TivaraKelm.exe"), "exe 1.6.0");
  EXPECT_EQ(install.read("app/public/index.php"), "new index");
  EXPECT_EQ(install.read("app/public/added/new.php"), "new page");
  EXPECT_EQ(install.read("app/VERSION"), "1.6.0");
  // Shop data moved into the new version, the package's own left out; other files in both.
  EXPECT_EQ(install.read("app/data/kelm.sqlite"), "user db");
  EXPECT_EQ(install.read("app/shop.SQLite"), "shop db");
  EXPECT_EQ(install.read("app/public/only-old.php"), "old page");
  EXPECT_EQ(install.read("app/cache/thumbs.txt"), "written at run time");
  EXPECT_FALSE(os::pathExists(install.file("runtime/previous-version/app/data")));
  EXPECT_FALSE(os::pathExists(install.file("runtime/previous-version/app/shop.SQLite")));
  EXPECT_EQ(install.read("runtime/previous-version/app/cache/thumbs.txt"), "written at run time");
  // Exactly one version kept, whole: the one this update replaced.
  EXPECT_EQ(install.read("runtime/previous-version/TivaraKelm.exe"), "exe 1.5.11");
  expectOldVersionWholeAt("runtime/previous-version/app");
  for (const char* gone :
       {"runtime/previous-version.partial", "runtime/next-version", "runtime/next-version.partial"}) {
    EXPECT_FALSE(os::pathExists(install.file(gone))) << gone;
  }
  EXPECT_TRUE(hasKept(layout));
  EXPECT_TRUE(keptExeDiffers(layout));
  EXPECT_EQ(pendingSwitch(layout), PendingSwitch::none);
}

TEST_F(Installed, TheUndoIsTheSwitchBackwardsAndBringsTheShopDataBack) {
  ASSERT_TRUE(applyStagedFiles(layout, staged.path()));
  install.write("app/data/orders.json", "written by 1.6.0");
  ASSERT_TRUE(undoSwitch(layout, "1.6.0"));
  EXPECT_EQ(install.read("TivaraKelm.exe"), "exe 1.5.11");
  expectOldVersionWholeAt("app");
  EXPECT_EQ(install.read("app/data/kelm.sqlite"), "user db");
  EXPECT_EQ(install.read("app/data/orders.json"), "written by 1.6.0");
  EXPECT_EQ(install.read("app/shop.SQLite"), "shop db");
  EXPECT_EQ(install.read("app/cache/thumbs.txt"), "written at run time");
  for (const char* gone : {"runtime/previous-version", "runtime/undone-version"}) {
    EXPECT_FALSE(os::pathExists(install.file(gone))) << gone << ": never put back twice";
  }
  EXPECT_EQ(install.read("runtime/previous-version.partial/app/VERSION"), "1.6.0") << "put aside for the next update";
  EXPECT_FALSE(versionFailedHere(layout, "1.6.0")) << "one failed trial fails no version for good";
  EXPECT_EQ(install.read("runtime/trial-failed"), "1.6.0") << "counted once the kept version serves";
  EXPECT_FALSE(undoSwitch(layout, "1.5.11")) << "nothing is kept any more";
}

// A switch cut short at each of its steps, as the trees then lie: the next run that may write
// the install folder finishes it; a run that cannot serves the old version whole from where it lies.
TEST_F(Installed, ASwitchCutShortAnywhereIsFinishedOrServesTheOldVersionWhole) {
  struct Step {
    const char* name;
    std::function<void(Installed&)> cut;
    const char* oldApp;  // where the old version lies meanwhile
  };
  const auto intoKept = [](Installed& t) { ASSERT_TRUE(os::renamePath(t.layout.installed.app, t.layout.kept.app)); };
  const Step steps[] = {
      {"the new version written", [](Installed&) {}, "app"},
      {"the installed application moved to the kept place", intoKept, "runtime/previous-version/app"},
      {"the new application in place, its data still kept",
       [intoKept](Installed& t) {
         intoKept(t);
         ASSERT_TRUE(os::renamePath(t.layout.incoming.app, t.layout.installed.app));
       },
       "runtime/previous-version/app"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    struct : Installed {
      void TestBody() override {}
    } t;
    t.SetUp();
    // The new version whole under its name, the installed executable kept by its second name.
    ASSERT_TRUE(os::copyTree(t.staged.file("app"), t.layout.incoming.app,
                             [](const std::string& name) { return name != "data"; }));
    ASSERT_TRUE(os::copyFile(t.staged.file("TivaraKelm.exe.new"), t.layout.incoming.exe));
    ASSERT_TRUE(os::createDirs(t.layout.kept.dir));
    ASSERT_TRUE(os::linkFile(t.layout.installed.exe, t.layout.kept.exe));
    step.cut(t);
    EXPECT_EQ(pendingSwitch(t.layout), PendingSwitch::forward);
    EXPECT_EQ(appBeforeSwitch(t.layout), t.install.file(step.oldApp));
    t.expectOldVersionWholeAt(step.oldApp);

    ASSERT_TRUE(finishSwitch(t.layout));
    EXPECT_EQ(t.install.read("app/VERSION"), "1.6.0");
    EXPECT_EQ(t.install.read("app/data/kelm.sqlite"), "user db");
    EXPECT_EQ(t.install.read("TivaraKelm.exe"), "exe 1.6.0");
    t.expectOldVersionWholeAt("runtime/previous-version/app");
    EXPECT_EQ(pendingSwitch(t.layout), PendingSwitch::none);
  }
}

TEST_F(Installed, AnUndoCutShortIsFinished) {
  ASSERT_TRUE(applyStagedFiles(layout, staged.path()));
  ASSERT_TRUE(os::createDirs(layout.undone.dir));
  ASSERT_TRUE(os::renamePath(layout.installed.app, layout.undone.app));  // cut after the first rename
  EXPECT_EQ(pendingSwitch(layout), PendingSwitch::back);
  EXPECT_EQ(appBeforeSwitch(layout), layout.kept.app);
  ASSERT_TRUE(finishUndo(layout));
  expectOldVersionWholeAt("app");
  EXPECT_EQ(install.read("TivaraKelm.exe"), "exe 1.5.11");
  EXPECT_EQ(pendingSwitch(layout), PendingSwitch::none);
}

TEST(ShopData, TheTopLevelDataFolderAndSqliteFiles) {
  EXPECT_TRUE(isShopData("data", true));
  EXPECT_TRUE(isShopData("Data", true));
  EXPECT_FALSE(isShopData("data", false));
  EXPECT_TRUE(isShopData("prints.SQLITE", false));
  EXPECT_FALSE(isShopData("sqlite.php", true));
}

TEST(VersionFailedHere, TheInstallFoldersRecordOrThisAccountsWhileTheFailedVersionIsInstalled) {
  struct Case {
    const char* installRecord;
    const char* userRecord;
    const char* installed;
    const char* offered;
    bool failed;
  } cases[] = {
      {"1.6.0\n", nullptr, "1.5.11", "1.6.0", true},
      {nullptr, "1.6.0", "1.6.0", "1.6.0", true},
      // Undone for all since this account's trial: offered again, one more try.
      {nullptr, "1.6.0", "1.5.11", "1.6.0", false},
      {"1.6.0", nullptr, "1.5.11", "1.6.1", false},
      {"1.6", nullptr, "1.5.11", "1.6.0", true},
      {"", nullptr, "1.5.11", "0.0.0", false},
      {nullptr, nullptr, "1.5.11", "1.6.0", false},
  };
  for (const auto& c : cases) {
    TempDir install, perUser;
    install.write("app/VERSION", c.installed);
    if (c.installRecord) install.write("runtime/failed-version", c.installRecord);
    if (c.userRecord) perUser.write("runtime/failed-version", c.userRecord);
    EXPECT_EQ(versionFailedHere(layoutOf(install.path(), perUser.path(), perUser.path()), c.offered), c.failed)
        << c.offered;
  }
}

}  // namespace
}  // namespace kelm
