// How the launcher makes itself known to the desktop: the application identity under which its
// windows are grouped, and the five shortcuts (kiosk and studio, on the user's desktop and in the
// user's Start-menu folder, and the report to send to support in that Start-menu folder), written by a PowerShell
// script through the WScript.Shell object. An installation made by the setup has these for all users already; the
// launcher then leaves them to the setup, so that each shows once.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "launcher/layout.h"

namespace kelm {

inline constexpr std::string_view kAppID = "Halvenor.TivaraKelm";

// The first step of every start; its failure changes nothing.
void setAppID();

struct Shortcut {
  std::string path;              // the .lnk file
  std::string_view arguments;    // "" or "/studio"
  std::string_view description;
};

// The five shortcuts in the order they are written: desktop kiosk, desktop studio, Start-menu
// kiosk, Start-menu studio, Start-menu report ("Αναφορά προβλήματος").
std::vector<Shortcut> shortcutList(std::string_view desktopDir, std::string_view startMenuDir);

// The script that writes each shortcut with target path, arguments, working folder, description
// and icon "<target>,0", every shortcut on its own, so one failure does not stop the others. It ends
// with exit status 1 when any shortcut failed (its error on standard error), else 0. The outside
// values enter only as PowerShell single-quoted literals.
std::string shortcutScript(std::string_view target, std::string_view workDir, const std::vector<Shortcut>& links);

// Forms the places from USERPROFILE and APPDATA (as they are, not trimmed) and writes the shortcuts
// that the setup's all-users ones do not give: a shortcut whose name the public desktop (PUBLIC) or
// the all-users Start-menu folder (ProgramData) already holds is deleted from the user's folder
// instead, and the user's Start-menu folder goes when that leaves it empty. For the rest it creates
// the Start-menu folder when needed and runs the script in a hidden powershell, waiting for it;
// with nothing left to write, no powershell runs. Fails when USERPROFILE or APPDATA is empty (the
// shortcuts would land in the current folder), when powershell cannot start, or when the script
// ends with a non-zero status.
// The shortcuts start the install folder's executable, in the install folder.
Result<> createShortcuts(const Layout& layout);

}  // namespace kelm
