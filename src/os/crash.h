// What a crash of this process leaves behind. installCrashHandler is called once, early, by the
// main thread; the handler then runs in the crashing thread, with nothing of ours it would need to
// allocate.
//   POSIX: a fatal signal (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT) appends to `logPath` a line
//   "<local time> crash: signal N" and the frames of a backtrace, one a line; then the process dies
//   of the signal as it would have.
//   Windows: an unhandled exception writes a minidump into `dumpDir` (created here),
//   "crash-YYYYMMDD-HHMMSS-<pid>.dmp" in UTC, with MiniDumpWriteDump of dbghelp.dll loaded from the
//   system folder only; then the process ends with the exception's code. The log is not written
//   there: the next start tells of the dump.
#pragma once

#include <string_view>

namespace kelm::os {

inline constexpr std::string_view kDumpPrefix = "crash-";
inline constexpr std::string_view kDumpSuffix = ".dmp";

void installCrashHandler(std::string_view logPath, std::string_view dumpDir);

}  // namespace kelm::os
