#include "launcher/update/apply.h"

#include "base/path.h"
#include "base/quote.h"
#include "base/strformat.h"
#include "base/text.h"
#include "launcher/layout.h"
#include "launcher/transfer.h"
#include "launcher/update/stage.h"
#include "launcher/update/swap.h"
#include "launcher/update/update_messages.h"
#include "os/fs.h"
#include "os/process.h"
#include "os/self.h"
#include "os/shell.h"

namespace kelm {

namespace {

// The built-in Users group, by its security identifier, so that the grant works in every language.
constexpr std::string_view kUsersModifyGrant = "*S-1-5-32-545:(OI)(CI)M";

}  // namespace

Result<> copyTreeSkip(std::string_view source, std::string_view destination, const std::set<std::string>& skip) {
  return os::copyTree(source, destination, [&skip](const std::string& name) { return !skip.contains(toLower(name)); });
}

Result<> applyStagedFiles(std::string_view installDir, std::string_view appDir, std::string_view staged) {
  const std::string stagedApp = joinPath(staged, kStagedAppName);
  if (!isAppFolder(stagedApp)) {
    return fail(std::string(msg::kInvalidPackage));
  }
  // The version file goes after the rest of the tree: a copy that stops part-way leaves the old
  // version named, and the folder never claims a version whose files it does not hold.
  auto treeCopied = copyTreeSkip(stagedApp, appDir, {"data", std::string(kVersionEntry)});
  if (treeCopied) {
    treeCopied =
        os::copyTree(stagedApp, appDir, [](const std::string& name) { return toLower(name) == kVersionEntry; });
  }
  if (!treeCopied) return fail(strformat(msg::kCopyFilesFailed, treeCopied.error().message));
  const std::string stagedExe = joinPath(staged, kPendingExeName);
  if (os::pathExists(stagedExe)) {
    if (auto copied = copyFile(stagedExe, joinPath(installDir, kPendingExeName)); !copied) {
      return fail(strformat(msg::kCopyProgramFailed, copied.error().message));
    }
  }
  return {};
}

Result<> applyStagedUpdate(std::string_view installDir, std::string_view appDir, std::string_view staged) {
  grantUsersModify(installDir);
  if (auto applied = applyStagedFiles(installDir, appDir, staged); !applied) return applied;
  const SwapPaths paths = swapPaths(installDir);
  (void)os::createDirs(paths.runtimeDir);
  (void)os::writeFile(paths.marker, "1");
  scheduleExeSwap(installDir);
  return {};
}

bool dirWritable(std::string_view folder) {
  if (!os::createDirs(folder)) return false;
  const std::string probe = joinPath(folder, kWriteProbeName);
  if (!os::writeFile(probe, "1")) return false;
  (void)os::removeFile(probe);
  return true;
}

std::string applyUpdateParameters(std::string_view staged) {
  return std::string(kApplyUpdateWord) + " " + quoteWindowsArg(staged);
}

Result<> elevateSelf(std::string_view parameters) {
  const auto exe = os::executablePath();
  if (!exe) return std::unexpected(exe.error());
  os::ElevatedStart start;
  start.file = *exe;
  start.parameters = std::string(parameters);
  start.workDir = parentPath(*exe);
  start.show = os::kShowNormal;
  if (!os::startElevated(start)) return fail(std::string(msg::kAdminRefused));
  return {};
}

void grantUsersModify(std::string_view installDir) {
  // By its full path and in its own folder: the elevated run loads nothing from a folder users write.
  const auto icacls = os::findProgram("icacls");
  if (!icacls) return;
  os::ProcessSpec spec;
  spec.program = *icacls;
  spec.args = {std::string(installDir), "/grant", std::string(kUsersModifyGrant), "/T"};
  spec.workDir = parentPath(*icacls);
  spec.hidden = true;
  if (auto process = os::startProcess(spec)) (void)process->wait();
}

}  // namespace kelm
