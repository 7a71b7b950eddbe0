// The quiet switch of the uninstaller's command line: no confirmation box.
#pragma once

#include <string>
#include <vector>

namespace kelm::uninstall {

// Present when an argument, with every "-" and "/" removed from both ends, is "S" by simple case
// folding, or when the whole argument is "/quiet" without regard to case. The first such argument
// decides; any other argument is ignored.
bool quiet(const std::vector<std::string>& args);

}  // namespace kelm::uninstall
