#include "uninstall/removal_script.h"

#include "base/path.h"
#include "base/quote.h"
#include "os/env.h"
#include "os/fs.h"
#include "os/process.h"

namespace kelm::uninstall {

std::string removalScript(std::string_view installDir) {
  const std::string path = batchText(installDir);
  return "chcp 65001 >nul\r\n"
         "@echo off\r\n"
         "timeout /t 2 /nobreak >nul\r\n"
         "rmdir /s /q \"" +
         path +
         "\"\r\n"
         "del \"%~f0\"\r\n";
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
