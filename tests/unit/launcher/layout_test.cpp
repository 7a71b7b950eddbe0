#include "launcher/layout.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <utility>

#include "base/path.h"
#include "os/env.h"
#include "os/fs.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace kelm {
namespace {

using test::ScopedEnv;
using test::TempDir;

TEST(Layout, NamesEveryPlaceInTheInstallAndPerUserFolders) {
  const Layout l = layoutOf("C:\\Program Files\\Tivara Kelm\\", "C:\\Users\\Ελένη\\AppData\\Roaming\\Tivara Kelm",
                            "C:\\Users\\Ελένη\\AppData\\Local\\Tivara Kelm", PathStyle::windows);
  const std::string in = "C:\\Program Files\\Tivara Kelm\\";
  const std::string user = "C:\\Users\\Ελένη\\AppData\\Roaming\\Tivara Kelm\\";
  const std::pair<std::string, std::string> cases[] = {
      {l.installDir, "C:\\Program Files\\Tivara Kelm"},
      {l.exe, in + "TivaraKelm.exe"},
      {l.exeSide, in + "TivaraKelm.exe.old"},
      {l.appDir, in + "app"},
      {l.appPublicDir, in + "app\\public"},
      {l.appRouter, in + "app\\public\\router.php"},
      {l.appDataDir, in + "app\\data"},
      {l.appBinDir, in + "app\\bin"},
      {l.binDir, in + "bin"},
      {l.phpExe, in + "php\\php.exe"},
      {l.phpSetupZip, in + "php.zip"},
      {l.phpSetupUnpackExe, in + "php.unpacking\\php.exe"},
      {l.updateUrlFile, in + "update.url"},
      {l.stateDir, in + "runtime"},
      {l.verifiedDir, in + "runtime\\update-verified"},
      {l.legacyPhpExe, in + "runtime\\php\\php.exe"},
      {l.legacyJustUpdated, in + "runtime\\just-updated"},
      {l.installed.dir, in.substr(0, in.size() - 1)},
      {l.installed.exe, in + "TivaraKelm.exe"},
      {l.installed.app, in + "app"},
      {l.kept.dir, in + "runtime\\previous-version"},
      {l.kept.exe, in + "runtime\\previous-version\\TivaraKelm.exe"},
      {l.kept.app, in + "runtime\\previous-version\\app"},
      {l.incoming.dir, in + "runtime\\next-version"},
      {l.incoming.exe, in + "runtime\\next-version\\TivaraKelm.exe"},
      {l.incoming.app, in + "runtime\\next-version\\app"},
      {l.incomingPartial.app, in + "runtime\\next-version.partial\\app"},
      {l.undone.app, in + "runtime\\undone-version\\app"},
      {l.discardedDir, in + "runtime\\previous-version.partial"},
      {l.failedVersion, in + "runtime\\failed-version"},
      {l.failedTrial, in + "runtime\\trial-failed"},
      {l.failedTrials, in + "runtime\\failed-trials"},
      {l.perUserDir, "C:\\Users\\Ελένη\\AppData\\Roaming\\Tivara Kelm"},
      {l.runtimeDir, user + "runtime"},
      {l.phpIni, user + "runtime\\php.ini"},
      {l.requestGuard, user + "runtime\\request-guard.php"},
      {l.serverLog, user + "runtime\\kelm.log"},
      {l.justUpdated, user + "runtime\\just-updated"},
      {l.legacySeen, user + "runtime\\legacy-just-updated-seen"},
      {l.windowStarts, user + "runtime\\window-starts"},
      {l.userFailedVersion, user + "runtime\\failed-version"},
      {l.runPreviousNote, user + "runtime\\run-previous"},
      {l.heldVersion, user + "runtime\\held-version"},
      {l.downloadedPhpDir, user + "runtime\\php"},
      {l.downloadedPhpExe, user + "runtime\\php\\php.exe"},
      {l.phpUnpackingDir, user + "runtime\\php.unpacking"},
      {l.dataDir, user + "data"},
      {l.exitFlag, user + "data\\exit.flag"},
      {l.phpArchive, user + "runtime\\php.zip"},
      {l.webviewDir, user + "webview2"},
      {l.updateWorkDir, "C:\\Users\\Ελένη\\AppData\\Local\\Tivara Kelm\\update"},
  };
  for (const auto& [path, expected] : cases) EXPECT_EQ(path, expected);
}

TEST(PerUserFolders, FollowTheEnvironmentWithTheirOwnFallbacks) {
  // In the shared temporary folder the per-user folder carries the account's name.
  const std::string tmp = os::tempDir();
  const std::string tmpFolder = joinPath(tmp, "Tivara Kelm-" + os::userName());
  const std::string local = kWindows ? "C:\\Users\\Ελένη\\AppData\\Local" : "/home/ελένη/local";
  const std::string roaming = kWindows ? "C:\\Users\\Ελένη\\AppData\\Roaming" : "/home/ελένη/roaming";
  struct Case {
    std::optional<std::string> localAppData;
    std::optional<std::string> appData;
    std::string dataRoot;    // the per-user folder
    std::string updateRoot;  // the local per-user folder, with the update work folder and the log
  } cases[] = {
      {local, roaming, joinPath(local, "Tivara Kelm"), joinPath(local, "Tivara Kelm")},
      {"  " + local + "\t ", roaming, joinPath(local, "Tivara Kelm"), joinPath(local, "Tivara Kelm")},
      {" \t\u00a0", roaming, joinPath(roaming, "Tivara Kelm"), tmpFolder},
      {std::nullopt, roaming, joinPath(roaming, "Tivara Kelm"), tmpFolder},
      {std::nullopt, "\u2003" + roaming + " ", joinPath(roaming, "Tivara Kelm"), tmpFolder},
      {std::nullopt, std::nullopt, tmpFolder, tmpFolder},
      {"", " ", tmpFolder, tmpFolder},
  };
  for (const auto& c : cases) {
    ScopedEnv env;
    env.set("LOCALAPPDATA", c.localAppData);
    env.set("APPDATA", c.appData);
    const std::string label = c.localAppData.value_or("<unset>") + " | " + c.appData.value_or("<unset>");
    const Layout layout = layoutOf(os::tempDir());
    EXPECT_EQ(layout.perUserDir, c.dataRoot) << label;
    EXPECT_EQ(layout.dataDir, joinPath(c.dataRoot, "data")) << label;
    EXPECT_EQ(layout.webviewDir, joinPath(c.dataRoot, "webview2")) << label;
    EXPECT_EQ(layout.updateWorkDir, joinPath(c.updateRoot, "update")) << label;
    EXPECT_EQ(launcherLogPath(), joinPath(c.updateRoot, "kelm-update.log")) << label;
  }
}

// Building the map must have no effect on the disk, so that a caller can ask for paths without
// leaving folders behind.
TEST(PerUserFolders, AreNotCreatedByTheMap) {
  TempDir dir;
  ScopedEnv env;
  env.set("LOCALAPPDATA", dir.path());
  (void)layoutOf(dir.path());
  EXPECT_FALSE(os::pathExists(dir.file("Tivara Kelm")));
}

// With both variables unset the folder falls into the temporary folder, where claimPerUserDirs has
// to create it, accept it again on a later call, and refuse a symbolic link standing in its place.
TEST(PerUserFolders, InTheSharedTemporaryFolderOnlyOneOfThisAccountIsUsed) {
  TempDir dir;
  ScopedEnv env;
  env.set("LOCALAPPDATA", std::nullopt);
  env.set("APPDATA", std::nullopt);
  // The temporary folder must be redirected before perUserDir is asked, or the test would claim
  // and delete the account's real folder.
  env.setTempFolder(dir.path());
  const std::string folder = perUserDir();
  ASSERT_TRUE(claimPerUserDirs());
  EXPECT_TRUE(os::isDirectory(folder));
  ASSERT_TRUE(claimPerUserDirs()) << "the account's own folder is taken again";

  // A link planted where the folder goes is never used.
  ASSERT_TRUE(os::removeAll(folder));
  // Writing .keep makes "elsewhere" a real directory, so a check that follows the link would see a
  // valid folder and wrongly accept it.
  dir.write("elsewhere/.keep", "");
  std::error_code error;
  std::filesystem::create_directory_symlink(os::fsPath(dir.file("elsewhere")), os::fsPath(folder), error);
  // Windows may deny the account the right to create links. Only the link check is skipped then,
  // as the checks above have already run.
  if (error) GTEST_SKIP() << "no symbolic links here: " << error.message();
  EXPECT_FALSE(claimPerUserDirs());
}

// True here means only that nothing had to be claimed. A caller must not take it as proof that the
// per-user folder exists.
TEST(PerUserFolders, OutsideTheTemporaryFolderNothingIsClaimed) {
  TempDir dir;
  ScopedEnv env;
  env.set("LOCALAPPDATA", dir.path());
  ASSERT_TRUE(claimPerUserDirs());
  EXPECT_FALSE(os::pathExists(dir.file("Tivara Kelm")));
}

TEST(MigrateFile, CopiesOnlyWhenTargetAbsentAndSourcePresent) {
  TempDir dir;
  // The explicit length of 18 is 15 characters of text plus the three bytes 0, 1 and 2. Without it
  // the string would end at the zero byte, and a copy that stops there would go unnoticed.
  const std::string bytes("SQLite format 3\0\x01\x02", 18);
  dir.write("src/kelm.sqlite", bytes);
  // The .keep file is there to create dst, because migrateFile does not make the target's folder.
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

// In all four cases nothing may be written. The target folder.json shows that a directory under
// the target's name also counts as present and is neither replaced nor filled.
TEST(MigrateFile, LeavesExistingTargetsAndMissingSourcesAlone) {
  TempDir dir;
  dir.write("src/settings.json", "{\"a\":1}");
  dir.write("dst/empty.json", "");
  ASSERT_TRUE(os::createDirs(dir.file("dst/folder.json")));

  migrateFile(dir.file("src/settings.json"), dir.file("dst/empty.json"));
  EXPECT_EQ(dir.read("dst/empty.json"), "") << "an empty target counts as present";

  migrateFile(dir.file("src/settings.json"), dir.file("dst/folder.json"));
  EXPECT_TRUE(os::isDirectory(dir.file("dst/folder.json")));

  migrateFile(dir.file("src/missing.json"), dir.file("dst/missing.json"));
  EXPECT_FALSE(os::pathExists(dir.file("dst/missing.json")));
  EXPECT_FALSE(os::pathExists(dir.file("dst/missing.json.partial")));

  // A missing parent folder ends the migration quietly, so whoever calls migrateFile has to create
  // the folder first.
  migrateFile(dir.file("src/settings.json"), dir.file("nofolder/settings.json"));
  EXPECT_FALSE(os::pathExists(dir.file("nofolder"))) << "the target's folder is not created";
}

// Unlike the missing source above, the source path exists here but cannot be read as a file. No
// target may remain, since any existing target, even an empty one, would keep later starts from
// copying the real data.
TEST(MigrateFile, AnUnreadableSourceLeavesNoTarget) {
  TempDir dir;
  ASSERT_TRUE(os::createDirs(dir.file("src/kelm.sqlite")));  // a folder cannot be copied as a file
  dir.write("dst/.keep", "");
  migrateFile(dir.file("src/kelm.sqlite"), dir.file("dst/kelm.sqlite"));
  EXPECT_FALSE(os::pathExists(dir.file("dst/kelm.sqlite")));
  EXPECT_FALSE(os::pathExists(dir.file("dst/kelm.sqlite.partial")));
}

TEST(MigrateData, CreatesTheDataFolderAndMovesBothFilesInOrder) {
  TempDir dir;
  dir.write("app/data/kelm.sqlite", "db");
  dir.write("app/data/settings.json", "{}");
  Layout layout = layoutOf(dir.path());
  // Both fields are replaced after layoutOf so that migrateData reads and writes inside the
  // TempDir and not in the account's real per-user folder.
  layout.appDataDir = dir.file("app/data");
  // None of the folders user, the product folder and data exists yet, so migrateData has to create
  // the whole chain before it can copy.
  layout.dataDir = dir.file("user/Tivara Kelm/data");
  migrateData(layout);
  EXPECT_EQ(dir.read("user/Tivara Kelm/data/kelm.sqlite"), "db");
  EXPECT_EQ(dir.read("user/Tivara Kelm/data/settings.json"), "{}");
}

// Each refused folder lacks something different: "missing" does not exist, "empty" has no public
// folder, "elsewhere" has index.php at its top level, and "other" has a public folder with only
// index.html.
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

// dirWritable finds its answer by trying: it creates the missing folders, makes a file named
// .write-test and removes it again. It is therefore no pure query, and the folders a and a/b stay
// behind.
TEST(DirWritable, CreatesTheFolderAndLeavesNoProbe) {
  TempDir dir;
  EXPECT_TRUE(dirWritable(dir.file("a/b")));
  EXPECT_TRUE(os::isDirectory(dir.file("a/b")));
  EXPECT_FALSE(os::pathExists(dir.file("a/b/.write-test")));
}

// Three obstacles are tried: the path is itself a file, its parent is a file, and the probe's name
// is already taken by a folder, which keeps the probe file from being made although the folder
// exists.
TEST(DirWritable, FalseWhenTheFolderOrTheProbeCannotBeMade) {
  TempDir dir;
  dir.write("file", "x");
  EXPECT_FALSE(dirWritable(dir.file("file")));
  EXPECT_FALSE(dirWritable(dir.file("file/below")));
  (void)os::createDirs(dir.file("busy/.write-test"));
  EXPECT_FALSE(dirWritable(dir.file("busy")));
}

}  // namespace
}  // namespace kelm
