// Names and places that the launcher and the uninstaller share: the launcher's file name, the
// per-user folder, the shortcut files and the Start-menu folder. The uninstaller removes exactly
// what the launcher creates, so both take these from here. The launcher's own names inside the
// install and per-user folders are its layout's (launcher/layout.h).
#pragma once

#include <string>
#include <string_view>

#include "base/path.h"

namespace kelm {

inline constexpr std::string_view kLauncherExeName = "TivaraKelm.exe";
inline constexpr std::string_view kPerUserFolderName = "Tivara Kelm";
inline constexpr std::string_view kKioskShortcutName = "Tivara Kelm.lnk";
inline constexpr std::string_view kStudioShortcutName = "Tivara Kelm Studio.lnk";
inline constexpr std::string_view kReportShortcutName = "Αναφορά προβλήματος.lnk";

// "Desktop" under a profile folder (USERPROFILE, PUBLIC). An empty base names no place: the result
// is empty rather than a path relative to the current folder.
inline std::string desktopFolder(std::string_view base, PathStyle style = kNativePathStyle) {
  if (base.empty()) return {};
  return joinPath(base, "Desktop", style);
}

// "Microsoft\Windows\Start Menu\Programs\Tivara Kelm" under an application data folder (APPDATA,
// ProgramData); empty for an empty base, as above.
inline std::string startMenuFolder(std::string_view base, PathStyle style = kNativePathStyle) {
  if (base.empty()) return {};
  std::string folder(base);
  for (std::string_view part : {"Microsoft", "Windows", "Start Menu", "Programs", "Tivara Kelm"})
    folder = joinPath(folder, part, style);
  return folder;
}

}  // namespace kelm
