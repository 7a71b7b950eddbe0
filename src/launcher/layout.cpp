#include "launcher/layout.h"

#include "base/path.h"
#include "base/text.h"
#include "launcher/transfer.h"
#include "os/env.h"
#include "os/fs.h"
#include "os/kill_point.h"

namespace kelm {

namespace {

std::string trimmedEnv(std::string_view name) { return trim(os::envOr(name)); }

std::string perUserBase(bool consultAppData) {
  std::string base = trimmedEnv("LOCALAPPDATA");
  if (base.empty() && consultAppData) base = trimmedEnv("APPDATA");
  if (base.empty()) base = os::tempDir();
  return joinPath(base, kPerUserFolderName);
}

}  // namespace

std::string appFolder(std::string_view installDir) { return joinPath(installDir, kAppFolderName); }

std::string runtimeFolder(std::string_view installDir) { return joinPath(installDir, kRuntimeFolderName); }

bool isAppFolder(std::string_view dir) { return os::pathExists(joinPath(joinPath(dir, "public"), "index.php")); }

std::string perUserDir() { return perUserBase(true); }

std::string appDataDir() { return joinPath(perUserBase(true), "data"); }

std::string webviewDataDir() { return joinPath(perUserBase(true), "webview2"); }

std::string updateWorkDir() { return joinPath(perUserBase(false), "update"); }

bool dirExists(std::string_view path) { return os::isDirectory(path); }

void migrateFile(std::string_view source, std::string_view target) {
  // The target's folder is the caller's to make; copyFile would create it.
  if (os::pathExists(target) || !os::isRegularFile(source) || !os::isDirectory(parentPath(target))) return;
  const std::string partial = std::string(target) + ".partial";
  if (!os::copyFile(source, partial) || !os::renamePath(partial, target)) (void)os::removeFile(partial);
}

void migrateData(std::string_view appDir, std::string_view dataDir) {
  const os::KillPointScope killPoints("migrate");
  (void)os::createDirs(dataDir);
  const std::string oldData = joinPath(appDir, "data");
  for (const std::string_view name : {"kelm.sqlite", "settings.json"}) {
    migrateFile(joinPath(oldData, name), joinPath(dataDir, name));
  }
}

}  // namespace kelm
