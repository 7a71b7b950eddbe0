#include "launcher/layout.h"

#include <gtest/gtest.h>

#include "base/path.h"
#include "os/env.h"
#include "os/fs.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace kelm {
namespace {

using test::ScopedEnv;
using test::TempDir;

TEST(PerUserFolders, FollowTheEnvironmentWithTheirOwnFallbacks) {
  const std::string tmp = os::tempDir();
  const std::string local = kWindows ? "C:\\Users\\Ελένη\\AppData\\Local" : "/home/ελένη/local";
  const std::string roaming = kWindows ? "C:\\Users\\Ελένη\\AppData\\Roaming" : "/home/ελένη/roaming";
  struct Case {
    std::optional<std::string> localAppData;
    std::optional<std::string> appData;
    std::string dataBase;    // base of appDataDir and webviewDataDir
    std::string updateBase;  // base of updateWorkDir
  } cases[] = {
      {local, roaming, local, local},
      {"  " + local + "\t ", roaming, local, local},
      {" \t\u00a0", roaming, roaming, tmp},
      {std::nullopt, roaming, roaming, tmp},
      {std::nullopt, "\u2003" + roaming + " ", roaming, tmp},
      {std::nullopt, std::nullopt, tmp, tmp},
      {"", " ", tmp, tmp},
  };
  for (const auto& c : cases) {
    ScopedEnv env;
    env.set("LOCALAPPDATA", c.localAppData);
    env.set("APPDATA", c.appData);
    const std::string label = c.localAppData.value_or("<unset>") + " | " + c.appData.value_or("<unset>");
    const std::string dataRoot = joinPath(c.dataBase, "Tivara Kelm");
    EXPECT_EQ(appDataDir(), joinPath(dataRoot, "data")) << label;
    EXPECT_EQ(webviewDataDir(), joinPath(dataRoot, "webview2")) << label;
    EXPECT_EQ(updateWorkDir(), joinPath(joinPath(c.updateBase, "Tivara Kelm"), "update")) << label;
  }
}

TEST(PerUserFolders, AreNotCreated) {
  TempDir dir;
  ScopedEnv env;
  env.set("LOCALAPPDATA", dir.path());
  appDataDir();
  webviewDataDir();
  updateWorkDir();
  EXPECT_FALSE(os::pathExists(dir.file("Tivara Kelm")));
}

TEST(MigrateFile, CopiesOnlyWhenTargetAbsentAndSourcePresent) {
  TempDir dir;
  const std::string bytes("SQLite format 3\0\x01\x02", 18);
  dir.write("src/kelm.sqlite", bytes);
  dir.write("dst/.keep", "");

  migrateFile(dir.file("src/kelm.sqlite"), dir.file("dst/kelm.sqlite"));
  EXPECT_EQ(dir.read("dst/kelm.sqlite"), bytes);
  EXPECT_EQ(dir.read("src/kelm.sqlite"), bytes) << "the source is never changed";
  EXPECT_FALSE(os::pathExists(dir.file("dst/kelm.sqlite.partial")));

  // A second start copies nothing: later changes of the old copy are not carried over.
  dir.write("src/kelm.sqlite", "newer");
  migrateFile(dir.file("src/kelm.sqlite"), dir.file("dst/kelm.sqlite"));
  EXPECT_EQ(dir.read("dst/kelm.sqlite"), bytes);
}

TEST(MigrateFile, LeavesExistingTargetsAndMissingSourcesAlone) {
  TempDir dir;
  dir.write("src/settings.json", "{\"a\":1}");
  dir.write("dst/empty.json", "");
  os::createDirs(dir.file("dst/folder.json"));

  migrateFile(dir.file("src/settings.json"), dir.file("dst/empty.json"));
  EXPECT_EQ(dir.read("dst/empty.json"), "") << "an empty target counts as present";

  migrateFile(dir.file("src/settings.json"), dir.file("dst/folder.json"));
  EXPECT_TRUE(os::isDirectory(dir.file("dst/folder.json")));

  migrateFile(dir.file("src/missing.json"), dir.file("dst/missing.json"));
  EXPECT_FALSE(os::pathExists(dir.file("dst/missing.json")));
  EXPECT_FALSE(os::pathExists(dir.file("dst/missing.json.partial")));

  migrateFile(dir.file("src/settings.json"), dir.file("nofolder/settings.json"));
  EXPECT_FALSE(os::pathExists(dir.file("nofolder"))) << "the target's folder is not created";
}

TEST(MigrateFile, AnUnreadableSourceLeavesNoTarget) {
  TempDir dir;
  os::createDirs(dir.file("src/kelm.sqlite"));  // a folder cannot be copied as a file
  dir.write("dst/.keep", "");
  migrateFile(dir.file("src/kelm.sqlite"), dir.file("dst/kelm.sqlite"));
  EXPECT_FALSE(os::pathExists(dir.file("dst/kelm.sqlite")));
  EXPECT_FALSE(os::pathExists(dir.file("dst/kelm.sqlite.partial")));
}

TEST(MigrateData, CreatesTheDataFolderAndMovesBothFilesInOrder) {
  TempDir dir;
  dir.write("app/data/kelm.sqlite", "db");
  dir.write("app/data/settings.json", "{}");
  const std::string data = dir.file("user/Tivara Kelm/data");
  migrateData(dir.file("app"), data);
  EXPECT_EQ(dir.read("user/Tivara Kelm/data/kelm.sqlite"), "db");
  EXPECT_EQ(dir.read("user/Tivara Kelm/data/settings.json"), "{}");
}

TEST(DirExists, AnswersOnlyForFolders) {
  TempDir dir;
  dir.write("file.txt", "x");
  EXPECT_TRUE(dirExists(dir.path()));
  EXPECT_FALSE(dirExists(dir.file("file.txt")));
  EXPECT_FALSE(dirExists(dir.file("missing")));
}

TEST(IsAppFolder, NeedsPublicIndexPhp) {
  TempDir dir;
  dir.write("empty/.keep", "");
  dir.write("elsewhere/index.php", "<?php");
  dir.write("other/public/index.html", "");
  dir.write("app/public/index.php", "<?php");
  for (const char* folder : {"missing", "empty", "elsewhere", "other"})
    EXPECT_FALSE(isAppFolder(dir.file(folder))) << folder;
  EXPECT_TRUE(isAppFolder(dir.file("app")));
}

}  // namespace
}  // namespace kelm
