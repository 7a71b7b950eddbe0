// Administrator rights: whether this process has them, and starting a program with them through
// the system's elevation prompt. Windows: the probe opens HKLM\SOFTWARE for writing; the start is
// ShellExecuteW (ShellExecuteExW when waited for) with the verb "runas". POSIX: the probe asks for
// effective user 0; the start is pkexec with the file and the parameters split by the Windows rules
// (splitWindowsArgs).
#pragma once

#include <string>

#include "base/result.h"

namespace kelm::os {

// Show commands for the started program's first window.
inline constexpr int kShowNormal = 1;  // SW_SHOWNORMAL
inline constexpr int kShowHidden = 0;  // SW_HIDE

bool isAdmin();

struct ElevatedStart {
  std::string file;        // full path of the program
  std::string parameters;  // one Windows command line of arguments; "" for none
  std::string workDir;     // "" for none (the system's choice)
  int show = kShowNormal;  // ignored on POSIX
};

// Starts the program elevated and returns without waiting for it. Fails when the start fails or,
// on Windows, when the user declines the prompt (ShellExecuteW result of 32 or less). pkexec asks
// only after it has started, so on POSIX a declined prompt is not seen here.
Result<> startElevated(const ElevatedStart& start);

// Starts the program elevated and waits for it to end; its exit status. Fails when the start
// fails or the user declines the prompt (Windows: before the start; POSIX: pkexec's own statuses
// 126 and 127, dismissed or not authorized).
Result<int> runElevated(const ElevatedStart& start);

}  // namespace kelm::os
