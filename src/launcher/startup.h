// The launcher's start-up sequence: one fixed order of stages on the main thread, each failure
// fatal, shown or only logged; the result is the process exit code. In a normal run the shortcut
// script runs on a thread beside the stages, and the run's end waits for it.
#pragma once

#include <string>
#include <vector>

namespace kelm {

// Runs the whole sequence for these arguments (after the program name). Fatal failures end the
// process inside; otherwise the exit code is returned.
int runLauncher(const std::vector<std::string>& args);

}  // namespace kelm
