// The switches of the uninstaller's command line: quiet (no confirmation box) and keep-data (the
// shop's data stays).
#pragma once

#include <string>
#include <vector>

namespace kelm::uninstall {

// Present when an argument, with every "-" and "/" removed from both ends, is "S" by simple case
// folding, or when the whole argument is "/quiet" without regard to case. The first such argument
// decides; any other argument is ignored.
bool quiet(const std::vector<std::string>& args);

// Present when an argument, with every "-" and "/" removed from both ends, is "KEEPDATA" without
// regard to case.
bool keepData(const std::vector<std::string>& args);

}  // namespace kelm::uninstall
