#include "os/identity_system.h"

namespace kelm::os {

// No process-wide identity here: the window host gives the recorded ID to its windows.
void applySystemAppID(std::string_view) {}

}  // namespace kelm::os
