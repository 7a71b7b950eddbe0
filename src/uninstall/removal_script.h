// The batch script that removes the install folder after the uninstaller has ended (the folder
// holds the uninstaller's own file): it waits about 2 s (ping, since timeout refuses to wait when
// its input is not a console), removes the folder with everything in it (or only the uninstaller), then
// removes itself with the folder of its own that it was written into. Run by cmd.exe, hidden, not waited for.
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"

namespace kelm::uninstall {

inline constexpr std::string_view kRemovalScriptName = "tivara-kelm-uninstall.bat";

// Five lines ending in CR LF, UTF-8 without a byte-order mark; code page 65001 is set before the
// path is read. Every "%" of the path is doubled, since cmd would expand it; the path stands in
// double quotes, which a Windows path cannot contain.
// What the script removes: the install folder with everything in it, or, when the shop's data is
// kept, only the uninstaller that is left of it (removeProgramKeepingData, cleanup.h).
enum class Removal { installFolder, uninstallerOnly };

std::string removalScript(std::string_view installDir, Removal removal = Removal::installFolder);

// Writes the script into a new folder of its own in the temporary folder (os::writeRunScript:
// nothing already there is written through) and returns its path.
Result<std::string> writeRemovalScript(std::string_view installDir, Removal removal = Removal::installFolder);

// cmd.exe by its full path from the system folder or PATH, in its own folder, "/D" "/C" script,
// hidden; not waited for, and a failure to start (or no cmd.exe) is ignored.
void startRemovalScript(std::string_view scriptPath);

}  // namespace kelm::uninstall
