/*
 * Works out from environment variables where the shortcuts, Start-menu folders and per-user folder
 * lie, and deletes them along with the uninstall keys. The list functions only compute paths; the
 * remove functions act on them and drop each result, so one failure does not stop the next
 * deletion.
 */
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

void removePerUserFolder() {
  const std::string folder = perUserFolder();
  // The empty answer is stopped here, before the recursive delete.
  if (!folder.empty()) (void)os::removeAll(folder);
}

}  // namespace kelm::uninstall
