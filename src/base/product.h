// Names and places that the launcher and the uninstaller share: the launcher's file name, the
// per-user folder, the shortcut files and the Start-menu folder. The uninstaller removes exactly
// what the launcher creates, so both take these from here. Also the names on disk of the install
// folder and of the update, all in this one place.
#pragma once

#include <string>
#include <string_view>

#include "base/path.h"

namespace kelm {

inline constexpr std::string_view kLauncherExeName = "TivaraKelm.exe";
inline constexpr std::string_view kPerUserFolderName = "Tivara Kelm";
inline constexpr std::string_view kKioskShortcutName = "Tivara Kelm.lnk";
inline constexpr std::string_view kStudioShortcutName = "Tivara Kelm Studio.lnk";

// In the install folder: the web application, the state of the install folder itself (runtime; the
// per-user folder has one of that name too, for what every start writes), the probe that tells
// whether the user may write there, the file that may name another update address. In the update
// work folder: the new executable of an update.
inline constexpr std::string_view kAppFolderName = "app";
inline constexpr std::string_view kRuntimeFolderName = "runtime";
inline constexpr std::string_view kPendingExeName = "TivaraKelm.exe.new";
inline constexpr std::string_view kWriteProbeName = ".write-test";
inline constexpr std::string_view kUpdateUrlFileName = "update.url";
// In the per-user runtime folder (and, as older versions left it, the install folder's): the marker
// of a just-installed update.
inline constexpr std::string_view kJustUpdatedName = "just-updated";
// Under the runtime folder: where the elevated run keeps what it has verified, administrators only.
inline constexpr std::string_view kVerifiedFolderName = "update-verified";
// install folder\runtime\update-applying: present while staged files are being copied into place;
// holds the path of the staged folder.
inline constexpr std::string_view kApplyingMarkerName = "update-applying";
// In the app folder: the file that names the version it holds (any letter case: Windows does not tell).
inline constexpr std::string_view kVersionEntry = "version";
// In the update work folder: the downloaded package and the folder it is unpacked into.
inline constexpr std::string_view kPackageFileName = "app-update.zip";
inline constexpr std::string_view kStagedAppName = "app";
// In the temporary folder: the script that starts the updated launcher.
inline constexpr std::string_view kFinishScriptName = "tivara-kelm-finish-update.bat";
// A file being placed is written under its name with this suffix, then renamed.
inline constexpr std::string_view kPartialSuffix = ".partial";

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
