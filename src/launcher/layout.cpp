#include "launcher/layout.h"

#include <fstream>

#include "base/path.h"
#include "base/text.h"
#include "os/env.h"
#include "os/fs.h"

namespace kelm {

namespace {

std::string trimmedEnv(std::string_view name) { return trim(os::envOr(name)); }

std::string perUserBase(bool consultAppData) {
  std::string base = trimmedEnv("LOCALAPPDATA");
  if (base.empty() && consultAppData) base = trimmedEnv("APPDATA");
  if (base.empty()) base = os::tempDir();
  return joinPath(base, kPerUserFolderName);
}

// All bytes of `in` into `out`; false on a read or write failure.
bool copyStream(std::ifstream& in, std::ofstream& out) {
  char buffer[64 * 1024];
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    if (!out.write(buffer, in.gcount())) return false;
  }
  return in.eof() && !in.bad();
}

}  // namespace

std::string appFolder(std::string_view installDir) { return joinPath(installDir, kAppFolderName); }

std::string runtimeFolder(std::string_view installDir) { return joinPath(installDir, kRuntimeFolderName); }

bool isAppFolder(std::string_view dir) { return os::pathExists(joinPath(joinPath(dir, "public"), "index.php")); }

std::string appDataDir() { return joinPath(perUserBase(true), "data"); }

std::string webviewDataDir() { return joinPath(perUserBase(true), "webview2"); }

std::string updateWorkDir() { return joinPath(perUserBase(false), "update"); }

bool dirExists(std::string_view path) { return os::isDirectory(path); }

void migrateFile(std::string_view source, std::string_view target) {
  if (os::pathExists(target)) return;
  std::ifstream in(os::fsPath(source), std::ios::binary);
  if (!in) return;

  const std::string partial = std::string(target) + ".partial";
  bool whole = false;
  {
    std::ofstream out(os::fsPath(partial), std::ios::binary | std::ios::trunc);
    if (!out) return;
    whole = copyStream(in, out);
    out.close();
    whole = whole && !out.fail();
  }
  if (!whole || !os::renamePath(partial, target)) (void)os::removeFile(partial);
}

void migrateData(std::string_view appDir, std::string_view dataDir) {
  (void)os::createDirs(dataDir);
  const std::string oldData = joinPath(appDir, "data");
  for (const std::string_view name : {"kelm.sqlite", "settings.json"}) {
    migrateFile(joinPath(oldData, name), joinPath(dataDir, name));
  }
}

}  // namespace kelm
