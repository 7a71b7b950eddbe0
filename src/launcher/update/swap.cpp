#include "launcher/update/swap.h"

#include "base/quote.h"
#include "launcher/notices.h"
#include "launcher/transfer.h"
#include "os/fs.h"
#include "os/private_dir.h"
#include "os/process.h"

namespace kelm {

std::string finishScript(std::string_view folder, std::string_view exe) {
  // About 3 s for the launcher that asked to end, then the new start: a start while it still runs
  // would wait for it anyway, as one launcher runs per session.
  constexpr std::string_view kTemplate = R"bat(@echo off
chcp 65001 >nul
ping 127.0.0.1 -n 4 >nul
start "" /D "%s" "%s"
rmdir /s /q "%%~dp0"
)bat";
  return batchScript(kTemplate, {std::string(folder), std::string(exe)});
}

void scheduleRelaunch(std::string_view folder, std::string_view exe) {
  const auto script = os::writeRunScript(kFinishScriptName, finishScript(folder, exe));
  if (!script) {
    logf("finish bat: %v", script.error());
    return;
  }
  // Ignored as swap.h says: the update is in place either way, and the next start runs it.
  (void)os::startSystemProgram("cmd.exe", {"/C", "start", "", *script});
}

}  // namespace kelm
