// The running program itself: its file, its arguments, and the process-wide settings made once
// at start.
#pragma once

#include <string>
#include <vector>

#include "base/result.h"

namespace kelm::os {

// Full path of the running executable.
Result<std::string> executablePath();

// The arguments after the program's own name, as UTF-8. On Windows they come from the process's
// UTF-16 command line split by the system's rules; argc/argv are used elsewhere.
std::vector<std::string> commandLineArgs(int argc, char** argv);

// Settings every program of ours makes first: on Windows, DLLs load from System32 only and the
// current folder is not searched for them. Nothing on POSIX.
void hardenProcess();

}  // namespace kelm::os
