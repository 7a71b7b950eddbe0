// Where everything lies. The install folder holds the programs and the web application; it is the
// administrators' (Program Files), and only the run that installs an update and the uninstaller
// change it. Everything a start writes lies in the per-user folder, which is the user's alone.
// `Layout` is the one map of both trees; the rules that find the per-user folder from the
// environment and the one-time migration of old data files live here too.
#pragma once

#include <string>
#include <string_view>

#include "base/path.h"
#include "base/product.h"
#include "base/result.h"

namespace kelm {

// The application's own data, at the top of an app folder and of the per-user folder: no version
// brings or takes it.
inline constexpr std::string_view kDataFolderName = "data";

// One version of the program as it lies on disk: a folder with its executable and its application.
// The installed version's folder is the install folder itself.
struct VersionTree {
  std::string dir;
  std::string exe;  // TivaraKelm.exe
  std::string app;  // app
};

// Every name the launcher uses inside the install folder and the per-user folder.
struct Layout {
  // In the install folder.
  std::string installDir;
  std::string exe;                // TivaraKelm.exe
  std::string exeSide;            // TivaraKelm.exe.old: the replaced executable until it can be deleted
  std::string appDir;             // app
  std::string appPublicDir;       // app\public: the server's document root
  std::string appRouter;          // app\public\router.php
  std::string appBinDir;          // app\bin: the application's picker scripts
  std::string appDataDir;         // app\data: data files of older installations
  std::string phpDir;             // php: a PHP that came with the program or the install run provisioned
  std::string phpExe;             // php\php.exe
  std::string phpSetupZip;        // php.zip: the install run's PHP while it downloads
  std::string phpSetupUnpacking;  // php.unpacking: that PHP until it is whole
  std::string phpSetupUnpackExe;  // php.unpacking\php.exe
  std::string binDir;             // bin: picker scripts that came with the program
  std::string updateUrlFile;      // update.url
  std::string stateDir;           // runtime: the state of the install folder itself
  std::string verifiedDir;        // runtime\update-verified: what the elevated run checked, administrators only
  std::string legacyPhpExe;       // runtime\php\php.exe: where older versions downloaded PHP
  std::string legacyJustUpdated;  // runtime\just-updated: as older versions left it
  VersionTree installed;          // the install folder's TivaraKelm.exe and app
  VersionTree kept;               // runtime\previous-version: the version an update replaced
  VersionTree incoming;           // runtime\next-version: an update whose switch is to be finished
  VersionTree incomingPartial;    // runtime\next-version.partial: that version until it is whole
  VersionTree undone;             // runtime\undone-version: a version whose undo is to be finished
  std::string discardedDir;       // runtime\previous-version.partial: a tree on its way out
  std::string failedVersion;      // runtime\failed-version: the version whose first start failed for good
  std::string failedTrial;        // runtime\trial-failed: a version undone, until the kept version has served
  std::string failedTrials;       // runtime\failed-trials: "<version>\n<count>", its failed trials so far

  // In the per-user folder.
  std::string perUserDir;         // "Tivara Kelm"
  std::string runtimeDir;         // runtime: what every start writes
  std::string phpIni;             // runtime\php.ini
  std::string requestGuard;       // runtime\request-guard.php
  std::string windowStarts;       // runtime\window-starts: the guard's marks of the start tokens used
  std::string serverLog;          // runtime\kelm.log
  std::string justUpdated;        // runtime\just-updated: the next start announces the update
  std::string legacySeen;         // runtime\legacy-just-updated-seen: the legacy marker was announced
  std::string userFailedVersion;  // runtime\failed-version: as the install folder's, for this account
  std::string runPreviousNote;    // runtime\run-previous: this account runs the kept version
  std::string heldVersion;        // runtime\held-version: the last version whose trial held for this account
  std::string updateUrlShown;     // runtime\update-url-refused: the refusal of update.url last shown to this account
  std::string lastCheck;          // runtime\update-checked: when an update check last went through
  std::string checkBoxShown;      // runtime\update-box-shown: when a failed check was last shown
  std::string checkNotice;        // runtime\update-notice: a box of a check that ended after the window opened
  std::string downloadedPhpDir;   // runtime\php: PHP downloaded at a start
  std::string downloadedPhpExe;   // runtime\php\php.exe
  std::string phpUnpackingDir;    // runtime\php.unpacking: that PHP until it is whole
  std::string phpUnpackingExe;    // runtime\php.unpacking\php.exe
  std::string phpArchive;         // runtime\php.zip: that PHP while it downloads
  std::string dataDir;            // data: the application's data (KELM_DATA_DIR)
  std::string exitFlag;           // data\exit.flag: the application asks the launcher to end
  std::string webviewDir;         // webview2
  std::string updateWorkDir;      // update, under the local per-user folder (LOCALAPPDATA only)

  // The launcher runs from the kept folder (runtime\previous-version) of this install folder.
  bool runningKept = false;
};

// The map of an install folder, with the per-user folders given: `perUser` is "Tivara Kelm" under
// the local or roaming application data, `localPerUser` the same under the local one only (they
// differ only when LOCALAPPDATA is unset). The path style keeps the Windows rules testable on Linux.
Layout layoutOf(std::string_view installDir, std::string_view perUser, std::string_view localPerUser,
                PathStyle style = kNativePathStyle);

// The map of the running launcher's install folder, with the per-user folders from the environment.
Layout layoutOf(std::string_view installDir);

// The map of the install folder that holds the running executable's folder: the folder itself, or,
// when that is an install folder's runtime\previous-version, that install folder (runningKept).
Layout layoutOfProgramFolder(std::string_view programDir);

// The same map with `appDir` as the application (app, app\public, the router; app\data stays).
Layout withApp(Layout layout, std::string_view appDir, PathStyle style = kNativePathStyle);

// Whether a folder holds a web application: public\index.php is there (the install folder's app
// folder at start, the unpacked package before it is taken).
bool isAppFolder(std::string_view dir);

// The per-user folders, found afresh at every call; none is created here. perUserDir is
// "Tivara Kelm" under LOCALAPPDATA, else APPDATA, else the temporary folder (values trimmed, blank
// counts as unset); localPerUserDir skips APPDATA. In the temporary folder, which other accounts
// share, the name carries the account's ("Tivara Kelm-<user>"), and claimPerUserDir must accept it
// before anything is written there.
std::string perUserDir();
std::string localPerUserDir();
// The launcher's log, which every log line goes to (the update's among them): "kelm-update.log" in
// localPerUserDir, the parent of the update work folder.
std::string launcherLogPath();
// The folder of the launcher's crash dumps: "crashes" in localPerUserDir.
std::string crashesDir();

// Makes sure the per-user folders may be used: in the shared temporary folder they are created for
// this account alone, and one that another account owns (or a link) is refused. Elsewhere nothing
// is done here.
Result<> claimPerUserDirs();

// Copies source to target only when the target is absent and the source present. The bytes go to a
// temporary name beside the target that is renamed into place only when the copy is whole, so an
// interrupted copy is never taken as migrated. Reports nothing.
void migrateFile(std::string_view source, std::string_view target);

// Creates the per-user data folder and migrates app\data\kelm.sqlite and app\data\settings.json into it.
void migrateData(const Layout& layout);

// Whether the current user can create a file in the folder (created first with its parents).
bool dirWritable(std::string_view folder);

// Whether this run may change the install folder: it can write there and into the app folder.
bool installFolderWritable(const Layout& layout);

}  // namespace kelm
