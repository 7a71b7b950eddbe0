// Crashes of the launcher written down: the handler of os/crash.h for this run, and the dumps of
// earlier runs told to the log and kept to a few.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kelm {

inline constexpr std::size_t kDumpsKept = 5;
// The names of the dumps that a start has told of already, one a line, in crashesDir.
inline constexpr std::string_view kToldDumpsName = "told.txt";

// Once the per-user folders may be used (claimPerUserDirs, layout.h), installs the crash handler with the launcher's
// log and crashesDir (layout.h). Then logs "crash: a dump was written: <name>" for every dump that no start has told
// of, and removes the oldest dumps beyond kDumpsKept - 1, so that with one of this run's there are at most kDumpsKept.
void watchCrashes();

// The dumps in the folder, oldest first (their names begin with the time, in UTC).
std::vector<std::string> crashDumps(const std::string& dir);

}  // namespace kelm
