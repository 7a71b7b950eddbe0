// Starting the launcher again after it ends, once a switch of versions (launcher/update/switch.h)
// has put a new executable in its place. The finish script, started through cmd.exe as the asking
// run ends, only waits a moment and starts the launcher again, unelevated, as the account that asked.
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"
#include "launcher/layout.h"

namespace kelm {

// In a new folder of its own in the temporary folder: the script that starts the updated launcher.
inline constexpr std::string_view kFinishScriptName = "tivara-kelm-finish-update.bat";

// The finish script that starts `exe` in `folder`, byte for byte: UTF-8, CR LF, every path in
// double quotes with "%" doubled; its last line removes the script with its folder.
std::string finishScript(std::string_view folder, std::string_view exe);

// Writes the finish script into a new folder of its own in the user's temporary folder
// (os::writeRunScript: nothing already there is written through) and starts it through cmd.exe, hidden
// and not waited for. A failed write is logged ("finish bat: %v") and nothing is started; a failed
// start is ignored. The caller ends its process right after.
void scheduleRelaunch(std::string_view folder, std::string_view exe);

}  // namespace kelm
