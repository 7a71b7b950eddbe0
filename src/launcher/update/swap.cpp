#include "launcher/update/swap.h"

#include "base/quote.h"
#include "launcher/notices.h"
#include "launcher/transfer.h"
#include "os/fs.h"
#include "os/private_dir.h"
#include "os/process.h"

namespace kelm {

Result<> placeExecutable(const Layout& layout, std::string_view newExe) {
  // An update whose copy is finished later finds its executable in place already: that one may be
  // the program finishing it, and is left as it is.
  const auto current = fileSHA(layout.exe);
  const auto wanted = fileSHA(newExe);
  if (current && wanted && digestMatches(*current, *wanted)) return {};
  (void)os::removeFile(layout.exeSide);  // left by the last update; fails while that program still runs
  const auto copy = [newExe](const std::string& partial) { return os::copyFile(newExe, partial); };
  const auto replace = [&layout](const std::string& partial, std::string_view exe) {
    return os::replaceRunningFile(partial, exe, layout.exeSide);
  };
  return os::writeFileAtomic(layout.exe, copy, replace);
}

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
