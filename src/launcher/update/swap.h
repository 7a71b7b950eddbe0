// Replacing the launcher's own executable. A running program cannot overwrite its file, so a new
// one waits beside it as TivaraKelm.exe.new; the finish script, started through cmd.exe as we end,
// copies it beside the executable as TivaraKelm.exe.partial and renames that over the executable,
// writes the just-updated marker and starts the launcher again.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/path.h"
#include "base/product.h"

namespace kelm {

// A swap scheduled at start is not tried again within this span of the last try.
inline constexpr std::chrono::seconds kSwapRetrySpan{120};

// The paths of a swap, all derived from the install folder.
struct SwapPaths {
  std::string installDir;
  std::string exe;         // installDir\TivaraKelm.exe, whatever name the running file has
  std::string pendingExe;  // installDir\TivaraKelm.exe.new
  std::string partialExe;  // installDir\TivaraKelm.exe.partial, the copy that is renamed over exe
  std::string runtimeDir;  // installDir\runtime
  std::string marker;      // installDir\runtime\just-updated
  std::string lock;        // installDir\runtime\exe-swap.lock
};

SwapPaths swapPaths(std::string_view installDir, PathStyle style = kNativePathStyle);

// The finish script, byte for byte: UTF-8, CR LF, every path in double quotes with "%" doubled.
std::string finishScript(const SwapPaths& paths);

// Writes the finish script into the user's temporary folder and starts it through cmd.exe, hidden
// and not waited for. A failed write is logged ("finish bat: %v") and nothing is started; a failed
// start is ignored. The caller ends its process right after.
void scheduleExeSwap(std::string_view installDir);

// Whether the swap lock's text names a time less than kSwapRetrySpan before `now` (a future time
// counts as recent). Text that is not an RFC 3339 time is no recent try.
bool recentSwapTry(std::string_view lockText, std::int64_t nowUnixSeconds);

// At start: finishes a swap that did not happen. True when it has scheduled the swap again; the
// caller then ends with exit code 0. A pending executable equal to the executable is deleted.
bool applyPendingExe(std::string_view installDir);

}  // namespace kelm
