#include "launcher/update/swap.h"

#include "base/quote.h"
#include "launcher/notices.h"
#include "launcher/transfer.h"
#include "os/env.h"
#include "os/fs.h"
#include "os/process.h"

namespace kelm {

std::string finishScript(std::string_view folder, std::string_view exe) {
  // About 3 s for the launcher that asked to end, then the new start: a start while it still runs
  // would wait for it anyway, as one launcher runs per session.
  constexpr std::string_view kTemplate = R"bat(@echo off
chcp 65001 >nul
ping 127.0.0.1 -n 4 >nul
start "" /D "%s" "%s"
del "%%~f0"
)bat";
  return batchScript(kTemplate, {std::string(folder), std::string(exe)});
}

void scheduleRelaunch(std::string_view folder, std::string_view exe) {
  const std::string script = joinPath(os::tempDir(), kFinishScriptName);
  if (auto written = os::writeFile(script, finishScript(folder, exe)); !written) {
    logf("finish bat: %v", written.error());
    return;
  }
  // Ignored as swap.h says: the update is in place either way, and the next start runs it.
  (void)os::startSystemProgram("cmd.exe", {"/C", "start", "", script});
}

}  // namespace kelm
