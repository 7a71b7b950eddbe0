#include "uninstall/removal_script.h"

#include "base/path.h"
#include "base/quote.h"
#include "os/env.h"
#include "os/fs.h"
#include "os/process.h"

namespace kelm::uninstall {

std::string removalScript(std::string_view installDir) {
  constexpr std::string_view kTemplate = R"bat(chcp 65001 >nul
@echo off
timeout /t 2 /nobreak >nul
rmdir /s /q "%s"
del "%%~f0"
)bat";
  return batchScript(kTemplate, {std::string(installDir)});
}

Result<std::string> writeRemovalScript(std::string_view installDir) {
  const std::string scriptPath = joinPath(os::tempDir(), kRemovalScriptName);
  if (auto written = os::writeFile(scriptPath, removalScript(installDir)); !written)
    return std::unexpected(written.error());
  return scriptPath;
}

void startRemovalScript(std::string_view scriptPath) {
  os::ProcessSpec spec;
  spec.program = "cmd.exe";
  spec.args = {"/C", std::string(scriptPath)};
  spec.hidden = true;
  (void)os::startProcess(spec);
}

}  // namespace kelm::uninstall
