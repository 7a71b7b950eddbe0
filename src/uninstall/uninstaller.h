// The uninstaller's single pass: make sure of administrator rights (else start itself elevated and
// end), check that it lies beside the launcher, ask unless quiet, stop the launcher, delete the
// shortcuts, the uninstall key and the per-user folder, and hand the install folder to the removal
// script. The result is the process exit code: 0 when done, declined or handed to the elevated
// instance; 1 after an error box.
#pragma once

#include <string>
#include <vector>

namespace kelm::uninstall {

int runUninstaller(const std::vector<std::string>& args);

}  // namespace kelm::uninstall
