// Replacing the launcher's own executable while it runs, and starting the new one after it ends.
// The new executable is copied beside the old one as TivaraKelm.exe.partial and put in its place by
// os::replaceRunningFile (Windows renames the running file aside to TivaraKelm.exe.old first, and
// that file goes at the next update or restart). Only the run that installs the update places it:
// the elevated run, or the asking run itself when it may write the install folder. The finish
// script, started through cmd.exe as the asking run ends, then only waits a moment for it and
// starts the launcher again, unelevated, as the account that asked.
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"
#include "launcher/layout.h"

namespace kelm {

// In a new folder of its own in the temporary folder: the script that starts the updated launcher.
inline constexpr std::string_view kFinishScriptName = "tivara-kelm-finish-update.bat";

// Puts `newExe` in the place of the executable, whole or not at all: a failure leaves the old one
// there and removes the partial copy. An older side file is removed first. An executable with the
// same bytes already in place is left as it is.
Result<> placeExecutable(const Layout& layout, std::string_view newExe);

// The finish script that starts `exe` in `folder`, byte for byte: UTF-8, CR LF, every path in
// double quotes with "%" doubled; its last line removes the script with its folder.
std::string finishScript(std::string_view folder, std::string_view exe);

// Writes the finish script into a new folder of its own in the user's temporary folder
// (os::writeRunScript: nothing already there is written through) and starts it through cmd.exe, hidden
// and not waited for. A failed write is logged ("finish bat: %v") and nothing is started; a failed
// start is ignored. The caller ends its process right after.
void scheduleRelaunch(std::string_view folder, std::string_view exe);

}  // namespace kelm
