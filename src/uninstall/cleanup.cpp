#include "uninstall/cleanup.h"

#include "base/path.h"
#include "base/product.h"
#include "base/text.h"
#include "os/env.h"
#include "os/fs.h"
#include "os/registry.h"

namespace kelm::uninstall {

std::vector<std::string> shortcutFiles() {
  std::vector<std::string> files;
  for (const char* profile : {"PUBLIC", "USERPROFILE"}) {
    const std::string desktop = desktopFolder(os::envOr(profile));
    // Without a desktop folder the joined name would not point to a desktop, so nothing is listed.
    if (desktop.empty()) continue;
    files.push_back(joinPath(desktop, kKioskShortcutName));
    files.push_back(joinPath(desktop, kStudioShortcutName));
  }
  return files;
}

std::vector<std::string> startMenuFolders() {
  std::vector<std::string> folders;
  for (const char* base : {"ProgramData", "APPDATA"}) {
    std::string folder = startMenuFolder(os::envOr(base));
    if (!folder.empty()) folders.push_back(std::move(folder));
  }
  return folders;
}

std::string perUserFolder() {
  const std::string local = trim(os::envOr("LOCALAPPDATA"));
  // A blank variable must not yield a bare relative folder name, which would be looked up in the
  // current folder.
  if (local.empty()) return {};
  return joinPath(local, kPerUserFolderName);
}

// Here and below the uninstall removes what it can: what is missing or held stays, and it goes on.
void removeShortcuts() {
  for (const auto& file : shortcutFiles()) (void)os::removeFile(file);
  for (const auto& folder : startMenuFolders()) (void)os::removeAll(folder);
}

void removeUninstallKey() {
  (void)os::deleteRegistryKey(os::RegistryRoot::localMachine, kUninstallKey);
  (void)os::deleteRegistryKey(os::RegistryRoot::currentUser, kUninstallKey);
}

namespace {

// The names of what a kept shop's data is (the launcher's layout names the same) and of this program.
constexpr std::string_view kAppFolder = "app";
constexpr std::string_view kDataFolder = "data";
constexpr std::string_view kDatabaseSuffix = ".sqlite";
constexpr std::string_view kUninstallerName = "uninstall.exe";

bool isDataFolder(std::string_view name) { return equalFold(name, kDataFolder); }

bool isDatabase(std::string_view name) {
  return name.size() > kDatabaseSuffix.size() &&
         equalFold(name.substr(name.size() - kDatabaseSuffix.size()), kDatabaseSuffix);
}

}  // namespace

void removePerUserFolder(bool keepData) {
  const std::string folder = perUserFolder();
  if (folder.empty()) return;
  if (keepData) {
    (void)os::removeAllBut(folder, isDataFolder);  // what will not go stays, as with removeAll
  } else {
    (void)os::removeAll(folder);
  }
}

void removeProgramKeepingData(std::string_view installDir) {
  (void)os::removeAllBut(installDir, [](std::string_view name) {
    return equalFold(name, kUninstallerName) || equalFold(name, kAppFolder);
  });
  (void)os::removeAllBut(joinPath(installDir, kAppFolder),
                         [](std::string_view name) { return isDataFolder(name) || isDatabase(name); });
}

}  // namespace kelm::uninstall
