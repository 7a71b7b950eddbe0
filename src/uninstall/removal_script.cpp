#include "uninstall/removal_script.h"

#include "base/path.h"
#include "base/quote.h"
#include "os/private_dir.h"
#include "os/process.h"

namespace kelm::uninstall {

std::string removalScript(std::string_view installDir, Removal removal) {
  constexpr std::string_view kWait = R"bat(chcp 65001 >nul
@echo off
ping 127.0.0.1 -n 3 >nul
)bat";
  constexpr std::string_view kSelf = "rmdir /s /q \"%%~dp0\"\n";
  if (removal == Removal::uninstallerOnly) {
    return batchScript(std::string(kWait) + "del /f /q \"%s\"\n" + std::string(kSelf),
                       {joinPath(installDir, "uninstall.exe")});
  }
  return batchScript(std::string(kWait) + "rmdir /s /q \"%s\"\n" + std::string(kSelf), {std::string(installDir)});
}

Result<std::string> writeRemovalScript(std::string_view installDir, Removal removal) {
  return os::writeRunScript(kRemovalScriptName, removalScript(installDir, removal));
}

void startRemovalScript(std::string_view scriptPath) {
  // A system program, without AutoRun commands (/D): nothing from the install folder or the folder
  // we were started in runs.
  // As promised in removal_script.h: without cmd.exe the install folder stays, and the uninstaller
  // has no log to say so.
  (void)os::startSystemProgram("cmd.exe", {"/D", "/C", std::string(scriptPath)});
}

}  // namespace kelm::uninstall
