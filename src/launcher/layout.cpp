#include "launcher/layout.h"

#include "base/text.h"
#include "os/env.h"
#include "os/fs.h"
#include "os/kill_point.h"
#include "os/private_dir.h"

namespace kelm {

namespace {

// The names inside the install folder and the per-user folder.
constexpr std::string_view kAppFolderName = "app";
// The state of the install folder itself; the per-user folder has one of that name too, for what
// every start writes.
constexpr std::string_view kRuntimeFolderName = "runtime";
constexpr std::string_view kWriteProbeName = ".write-test";
constexpr std::string_view kUpdateUrlFileName = "update.url";
constexpr std::string_view kJustUpdatedName = "just-updated";
constexpr std::string_view kVerifiedFolderName = "update-verified";
constexpr std::string_view kSideSuffix = ".old";
constexpr std::string_view kPublicFolderName = "public";
constexpr std::string_view kRouterName = "router.php";
constexpr std::string_view kIndexName = "index.php";
constexpr std::string_view kPhpFolderName = "php";
constexpr std::string_view kPhpExeName = "php.exe";
constexpr std::string_view kUnpackingSuffix = ".unpacking";
constexpr std::string_view kBinFolderName = "bin";
constexpr std::string_view kPhpArchiveName = "php.zip";
constexpr std::string_view kExitFlagName = "exit.flag";
constexpr std::string_view kPhpIniName = "php.ini";
constexpr std::string_view kRequestGuardName = "request-guard.php";
constexpr std::string_view kWindowStartsName = "window-starts";
constexpr std::string_view kServerLogName = "kelm.log";
constexpr std::string_view kLegacySeenName = "legacy-just-updated-seen";
constexpr std::string_view kWebviewFolderName = "webview2";
constexpr std::string_view kUpdateFolderName = "update";
constexpr std::string_view kUpdateLogName = "kelm-update.log";
constexpr std::string_view kKeptFolderName = "previous-version";
constexpr std::string_view kFailedVersionName = "failed-version";
constexpr std::string_view kFailedTrialName = "trial-failed";
constexpr std::string_view kFailedTrialsName = "failed-trials";
constexpr std::string_view kIncomingFolderName = "next-version";
constexpr std::string_view kUndoneFolderName = "undone-version";
constexpr std::string_view kRunPreviousName = "run-previous";
constexpr std::string_view kHeldVersionName = "held-version";
constexpr std::string_view kUpdateUrlShownName = "update-url-refused";
constexpr std::string_view kLastCheckName = "update-checked";
constexpr std::string_view kCheckBoxShownName = "update-box-shown";
constexpr std::string_view kCheckNoticeName = "update-notice";

std::string trimmedEnv(std::string_view name) { return trim(os::envOr(name)); }

// The per-user folder in the temporary folder, which other accounts share: named for the account.
std::string sharedTempPerUserDir() {
  // An empty user name leaves the folder name without a suffix; claimPerUserDirs still recognises
  // the folder, because it compares with this same result.
  const std::string user = os::userName();
  std::string name(kPerUserFolderName);
  if (!user.empty()) name += "-" + user;
  return joinPath(os::tempDir(), name);
}

// With LOCALAPPDATA set, the flag makes no difference. With only APPDATA set, true gives the
// folder under APPDATA and false the one in the temporary folder.
std::string perUserBase(bool consultAppData) {
  std::string base = trimmedEnv("LOCALAPPDATA");
  if (base.empty() && consultAppData) base = trimmedEnv("APPDATA");
  if (base.empty()) return sharedTempPerUserDir();
  return joinPath(base, kPerUserFolderName);
}

VersionTree treeIn(const std::string& dir, PathStyle style) {
  return {.dir = dir, .exe = joinPath(dir, kLauncherExeName, style), .app = joinPath(dir, kAppFolderName, style)};
}

}  // namespace

Layout layoutOf(std::string_view installDir, std::string_view perUser, std::string_view localPerUser, PathStyle style) {
  const auto in = [style](std::string_view folder, std::string_view name) { return joinPath(folder, name, style); };
  Layout l;
  l.installDir = cleanPath(installDir, style);
  l.exe = in(l.installDir, kLauncherExeName);
  l.exeSide = l.exe + std::string(kSideSuffix);
  const std::string appDir = in(l.installDir, kAppFolderName);
  l = withApp(std::move(l), appDir, style);
  l.appDataDir = in(l.appDir, kDataFolderName);
  l.phpDir = in(l.installDir, kPhpFolderName);
  l.phpExe = in(l.phpDir, kPhpExeName);
  l.phpSetupZip = in(l.installDir, kPhpArchiveName);
  l.phpSetupUnpacking = l.phpDir + std::string(kUnpackingSuffix);
  l.phpSetupUnpackExe = in(l.phpSetupUnpacking, kPhpExeName);
  l.binDir = in(l.installDir, kBinFolderName);
  l.updateUrlFile = in(l.installDir, kUpdateUrlFileName);
  l.stateDir = in(l.installDir, kRuntimeFolderName);
  l.verifiedDir = in(l.stateDir, kVerifiedFolderName);
  l.legacyPhpExe = in(in(l.stateDir, kPhpFolderName), kPhpExeName);
  l.legacyJustUpdated = in(l.stateDir, kJustUpdatedName);
  l.installed = {.dir = l.installDir, .exe = l.exe, .app = l.appDir};
  l.kept = treeIn(in(l.stateDir, kKeptFolderName), style);
  l.incoming = treeIn(in(l.stateDir, kIncomingFolderName), style);
  l.incomingPartial = treeIn(l.incoming.dir + std::string(os::kPartialSuffix), style);
  l.undone = treeIn(in(l.stateDir, kUndoneFolderName), style);
  l.discardedDir = l.kept.dir + std::string(os::kPartialSuffix);
  l.failedVersion = in(l.stateDir, kFailedVersionName);
  l.failedTrial = in(l.stateDir, kFailedTrialName);
  l.failedTrials = in(l.stateDir, kFailedTrialsName);

  l.perUserDir = cleanPath(perUser, style);
  l.runtimeDir = in(l.perUserDir, kRuntimeFolderName);
  l.phpIni = in(l.runtimeDir, kPhpIniName);
  l.requestGuard = in(l.runtimeDir, kRequestGuardName);
  l.windowStarts = in(l.runtimeDir, kWindowStartsName);
  l.serverLog = in(l.runtimeDir, kServerLogName);
  l.justUpdated = in(l.runtimeDir, kJustUpdatedName);
  l.legacySeen = in(l.runtimeDir, kLegacySeenName);
  l.userFailedVersion = in(l.runtimeDir, kFailedVersionName);
  l.runPreviousNote = in(l.runtimeDir, kRunPreviousName);
  l.heldVersion = in(l.runtimeDir, kHeldVersionName);
  l.updateUrlShown = in(l.runtimeDir, kUpdateUrlShownName);
  l.lastCheck = in(l.runtimeDir, kLastCheckName);
  l.checkBoxShown = in(l.runtimeDir, kCheckBoxShownName);
  l.checkNotice = in(l.runtimeDir, kCheckNoticeName);
  l.downloadedPhpDir = in(l.runtimeDir, kPhpFolderName);
  l.downloadedPhpExe = in(l.downloadedPhpDir, kPhpExeName);
  l.phpUnpackingDir = l.downloadedPhpDir + std::string(kUnpackingSuffix);
  l.phpUnpackingExe = in(l.phpUnpackingDir, kPhpExeName);
  l.phpArchive = in(l.runtimeDir, kPhpArchiveName);
  l.dataDir = in(l.perUserDir, kDataFolderName);
  l.exitFlag = in(l.dataDir, kExitFlagName);
  l.webviewDir = in(l.perUserDir, kWebviewFolderName);
  l.updateWorkDir = in(cleanPath(localPerUser, style), kUpdateFolderName);
  return l;
}

// The environment is read once, here; the returned map keeps those folders even if a variable
// changes later.
Layout layoutOf(std::string_view installDir) { return layoutOf(installDir, perUserDir(), localPerUserDir()); }

// Works on its own copy, so the caller's map changes only if the result is assigned back. The
// other three paths derive from the cleaned appDir and must be renewed together with it.
Layout withApp(Layout layout, std::string_view appDir, PathStyle style) {
  layout.appDir = cleanPath(appDir, style);
  layout.appPublicDir = joinPath(layout.appDir, kPublicFolderName, style);
  layout.appRouter = joinPath(layout.appPublicDir, kRouterName, style);
  layout.appBinDir = joinPath(layout.appDir, kBinFolderName, style);
  return layout;
}

// For C:\Kelm\runtime\previous-version, `state` is C:\Kelm\runtime and the map is that of C:\Kelm.
// Both names must match, so a folder called previous-version anywhere else counts as an install
// folder itself.
Layout layoutOfProgramFolder(std::string_view programDir) {
  const std::string state = parentPath(programDir);
  if (baseName(programDir) != kKeptFolderName || baseName(state) != kRuntimeFolderName) return layoutOf(programDir);
  Layout layout = layoutOf(parentPath(state));
  layout.runningKept = true;
  return layout;
}

bool isAppFolder(std::string_view dir) {
  return os::pathExists(joinPath(joinPath(dir, kPublicFolderName), kIndexName));
}

std::string perUserDir() { return perUserBase(true); }

std::string localPerUserDir() { return perUserBase(false); }

std::string launcherLogPath() { return joinPath(localPerUserDir(), kUpdateLogName); }

std::string crashesDir() { return joinPath(localPerUserDir(), "crashes"); }

// Both functions can return the same temporary folder, which is then claimed twice. The first
// refusal ends the loop and is returned as it came.
Result<> claimPerUserDirs() {
  const std::string shared = sharedTempPerUserDir();
  for (const std::string& folder : {perUserDir(), localPerUserDir()}) {
    if (folder != shared) continue;
    if (auto claimed = os::claimUserDir(folder); !claimed) return claimed;
  }
  return {};
}

// The source is copied, not moved, so the old file stays behind; it is the existing target that
// stops a second copy from replacing newer data.
void migrateFile(std::string_view source, std::string_view target) {
  // The target's folder is the caller's to make; copyFile would create it.
  if (os::pathExists(target) || !os::isRegularFile(source) || !os::isDirectory(parentPath(target))) return;
  // A failure leaves the file where it was, and a later start tries again.
  (void)os::writeFileAtomic(target, [source](const std::string& partial) { return os::copyFile(source, partial); });
}

void migrateData(const Layout& layout) {
  // The scope object needs its name: an unnamed temporary would be destroyed at the end of this
  // line, before any file is migrated.
  const os::KillPointScope killPoints("migrate");
  (void)os::createDirs(layout.dataDir);  // without it each file stays where it is (migrateFile)
  // The files are independent of each other: one that cannot be copied does not keep the next from
  // being tried.
  for (const std::string_view name : {"kelm.sqlite", "settings.json"}) {
    migrateFile(joinPath(layout.appDataDir, name), joinPath(layout.dataDir, name));
  }
}

// Tries a real write instead of reading permissions. The folder is created if absent and stays
// there, even when the probe then fails and the answer is false.
bool dirWritable(std::string_view folder) {
  if (!os::createDirs(folder)) return false;
  const std::string probe = joinPath(folder, kWriteProbeName);
  if (!os::writeFile(probe, "1")) return false;
  (void)os::removeFile(probe);  // the folder took a file, which was the question
  return true;
}

// The app folder is probed separately, since it may have permissions of its own, and only once the
// install folder has passed.
bool installFolderWritable(const Layout& layout) {
  return dirWritable(layout.installDir) && dirWritable(layout.appDir);
}

}  // namespace kelm
