// The uninstaller's single pass: make sure of administrator rights (else start itself elevated and
// end), check that it lies beside the launcher, ask unless quiet (whether to uninstall, then whether
// the shop's data goes too), stop the launcher, delete the shortcuts, the uninstall key and the
// per-user folder (but its data, when kept), and hand the install folder to the removal script (what
// is left of it when the data is kept). Each uninstall writes its log into the temporary folder. The result is the
// process exit code: 0 when done, declined or handed to the elevated instance; 1 after an error box.
#pragma once

#include <string>
#include <vector>

namespace kelm::uninstall {

int runUninstaller(const std::vector<std::string>& args);

}  // namespace kelm::uninstall
