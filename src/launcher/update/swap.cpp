#include "launcher/update/swap.h"

#include <ctime>

#include "base/quote.h"
#include "base/rfc3339.h"
#include "base/text.h"
#include "launcher/layout.h"
#include "launcher/notices.h"
#include "launcher/transfer.h"
#include "launcher/update/stage.h"
#include "os/env.h"
#include "os/fs.h"
#include "os/process.h"

namespace kelm {

namespace {

std::string digestOrEmpty(std::string_view path) {
  auto digest = fileSHA(path);
  return digest ? *digest : std::string();
}

}  // namespace

SwapPaths swapPaths(std::string_view installDir, PathStyle style) {
  SwapPaths paths;
  paths.installDir = cleanPath(installDir, style);
  paths.exe = joinPath(installDir, kLauncherExeName, style);
  paths.pendingExe = joinPath(installDir, kPendingExeName, style);
  paths.partialExe = paths.exe + std::string(kPartialSuffix);
  paths.runtimeDir = joinPath(installDir, kRuntimeFolderName, style);
  paths.marker = joinPath(paths.runtimeDir, kJustUpdatedName, style);
  paths.lock = joinPath(paths.runtimeDir, kSwapLockName, style);
  return paths;
}

std::string finishScript(const SwapPaths& paths) {
  // Up to 12 tries 2 s apart while the launcher's file is still held. The new executable is copied
  // beside the old one under a name of its own, then renamed over it: a script ended during the
  // copy leaves the old executable whole and a partial file that the next try overwrites, and the
  // rename fails as long as a running process holds the old file. The pending file stays until the
  // executable is in place, so that a later start can try again. The marker and the new start
  // follow whether or not the swap succeeded. One command a line, without blocks: a script ended
  // between two lines has done exactly the lines before.
  constexpr std::string_view kTemplate = R"bat(@echo off
chcp 65001 >nul
ping 127.0.0.1 -n 4 >nul
set n=0
:retry
if not exist "%s" goto launch
copy /y "%s" "%s" >nul
if errorlevel 1 goto again
move /y "%s" "%s" >nul
if errorlevel 1 goto again
del /f /q "%s" >nul 2>&1
goto launch
:again
set /a n+=1
if %%n%% geq 12 goto giveup
ping 127.0.0.1 -n 3 >nul
goto retry
:giveup
del /f /q "%s" >nul 2>&1
:launch
mkdir "%s" >nul 2>&1
echo 1> "%s"
start "" /D "%s" "%s"
del "%%~f0"
)bat";
  return batchScript(
      kTemplate, {paths.pendingExe, paths.pendingExe, paths.partialExe, paths.partialExe, paths.exe, paths.pendingExe,
                  paths.partialExe, paths.runtimeDir, paths.marker, paths.installDir, paths.exe});
}

void scheduleExeSwap(std::string_view installDir) {
  const std::string script = joinPath(os::tempDir(), kFinishScriptName);
  if (auto written = os::writeFile(script, finishScript(swapPaths(installDir))); !written) {
    logf("finish bat: %v", written.error());
    return;
  }
  (void)os::startSystemProgram("cmd.exe", {"/C", "start", "", script});
}

bool recentSwapTry(std::string_view lockText, std::int64_t nowUnixSeconds) {
  const auto tried = parseRfc3339(trim(lockText));
  return tried && nowUnixSeconds - *tried < kSwapRetrySpan.count();
}

bool applyPendingExe(std::string_view installDir) {
  const SwapPaths paths = swapPaths(installDir);
  if (!os::pathExists(paths.pendingExe)) return false;
  if (digestMatches(digestOrEmpty(paths.exe), digestOrEmpty(paths.pendingExe))) {
    (void)os::removeFile(paths.pendingExe);
    return false;
  }
  const std::int64_t now = std::time(nullptr);
  if (const auto lock = os::readFile(paths.lock); lock && recentSwapTry(*lock, now)) {
    logf("pending exe swap skipped (recent try)");
    return false;
  }
  (void)os::createDirs(paths.runtimeDir);
  (void)os::writeFile(paths.lock, formatRfc3339Utc(now));
  logf("pending exe swap");
  scheduleExeSwap(installDir);
  return true;
}

}  // namespace kelm
