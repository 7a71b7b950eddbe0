// What the uninstaller deletes before it hands the install folder to the removal script: the
// shortcuts of both desktops, both Start-menu folders, the uninstall key under both roots and the
// per-user folder. Every failure is ignored: an absent item is the usual case, not a problem.
// Places come from the environment of the running (elevated) process. The public desktop's
// shortcuts, the all-users Start-menu folder and the key under HKEY_LOCAL_MACHINE are the setup's
// (installer/setup.nsi); the user's shortcuts are the launcher's: both kinds go.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kelm::uninstall {

inline constexpr std::string_view kUninstallKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\TivaraKelm";

// The shortcut files in the order they are deleted: public desktop (PUBLIC), then the user's
// (USERPROFILE), kiosk before studio on each. A desktop whose variable is empty is left out.
std::vector<std::string> shortcutFiles();

// The Start-menu folders in the order they are removed: all users (ProgramData), then the user
// (APPDATA); one whose variable is empty is left out.
std::vector<std::string> startMenuFolders();

// The per-user folder under LOCALAPPDATA (trimmed of white space); "" when that is blank.
std::string perUserFolder();

void removeShortcuts();
// HKEY_LOCAL_MACHINE first, then HKEY_CURRENT_USER.
void removeUninstallKey();
// The whole per-user folder, or, keeping the data, all of it but its "data" folder.
void removePerUserFolder(bool keepData);

// What stays of an install folder whose shop's data is kept: app\data and the .sqlite files at the
// top of app\ (names compared without regard to case), and uninstall.exe, which the removal script
// deletes after this program has ended. Everything else of the install folder is removed here.
void removeProgramKeepingData(std::string_view installDir);

}  // namespace kelm::uninstall
