#include "launcher/update/apply.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <system_error>
#include <vector>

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
#include "os/kill_point.h"
#include "os/process.h"
#include "os/self.h"
#include "os/shell.h"

namespace kelm {

namespace {

namespace fs = std::filesystem;

// The built-in Users group, by its security identifier, so that the grant works in every language.
constexpr std::string_view kUsersModifyGrant = "*S-1-5-32-545:(OI)(CI)M";
// The app folder's file that names the version it holds (any letter case: Windows does not tell).
constexpr std::string_view kVersionEntry = "version";

// Takes a top-level entry of a copied tree by its lower-cased name.
using TopLevelFilter = std::function<bool(const std::string&)>;

Error fsError(const fs::path& path, const std::error_code& ec) {
  return Error{os::utf8Path(path) + ": " + ec.message()};
}

// The folder's entries sorted by name.
Result<std::vector<fs::directory_entry>> sortedEntries(const fs::path& folder) {
  std::error_code ec;
  std::vector<fs::directory_entry> entries;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) entries.push_back(*it);
  if (ec) return std::unexpected(fsError(folder, ec));
  std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
    return os::utf8Path(a.path().filename()) < os::utf8Path(b.path().filename());
  });
  return entries;
}

// Copies the tree; `take` (when given) chooses the entries of the top level.
Result<> copyFolder(const fs::path& source, const std::string& destination, const TopLevelFilter* take) {
  if (auto created = os::createDirs(destination); !created) return created;
  auto entries = sortedEntries(source);
  if (!entries) return std::unexpected(entries.error());
  for (const auto& entry : *entries) {
    const std::string name = os::utf8Path(entry.path().filename());
    if (take && !(*take)(toLower(name))) continue;
    std::error_code ec;
    const fs::file_status status = entry.symlink_status(ec);
    if (ec) return std::unexpected(fsError(entry.path(), ec));
    const std::string target = joinPath(destination, name);
    if (fs::is_directory(status)) {
      if (auto copied = copyFolder(entry.path(), target, nullptr); !copied) return copied;
    } else if (!fs::is_symlink(status)) {
      if (auto copied = copyFile(os::utf8Path(entry.path()), target); !copied) return copied;
    }
  }
  return {};
}

}  // namespace

Result<> copyTreeSkip(std::string_view source, std::string_view destination, const std::set<std::string>& skip) {
  const TopLevelFilter notSkipped = [&skip](const std::string& name) { return !skip.contains(name); };
  return copyFolder(os::fsPath(source), cleanPath(destination), &notSkipped);
}

namespace {

// The new executable beside the old one, under a name of its own until it is whole: a start finds
// either no pending executable or a complete one, never one cut short to swap in.
Result<> placePendingExe(const std::string& stagedExe, std::string_view installDir) {
  const std::string pending = joinPath(installDir, kPendingExeName);
  const std::string partial = pending + std::string(kPartialSuffix);
  auto placed = copyFile(stagedExe, partial);
  if (placed) placed = os::renamePath(partial, pending);
  if (!placed) (void)os::removeFile(partial);
  return placed;
}

}  // namespace

std::string applyingMarkerPath(std::string_view installDir) {
  return joinPath(runtimeFolder(installDir), kApplyingMarkerName);
}

Result<> applyStagedFiles(std::string_view installDir, std::string_view appDir, std::string_view staged) {
  const std::string stagedApp = joinPath(staged, kStagedAppName);
  if (!os::pathExists(joinPath(joinPath(stagedApp, "public"), "index.php"))) {
    return fail(std::string(msg::kInvalidPackage));
  }
  // From here until all is copied the marker names the staged folder, so that a start after an
  // interruption finishes the copy (resumeInterruptedUpdate) instead of running half-copied files.
  const std::string marker = applyingMarkerPath(installDir);
  (void)os::createDirs(parentPath(marker));
  (void)os::writeFile(marker, staged);

  // The executable first: when placing it fails nothing else has changed, and the app folder is
  // never newer than the launcher that is to run it.
  const std::string stagedExe = joinPath(staged, kPendingExeName);
  if (os::pathExists(stagedExe)) {
    if (auto placed = placePendingExe(stagedExe, installDir); !placed) {
      (void)os::removeFile(marker);
      return fail(strformat(msg::kCopyProgramFailed, placed.error().message));
    }
  }
  // The version file goes after the rest of the tree: a copy that stops part-way leaves the old
  // version named, and the folder never claims a version whose files it does not hold.
  const TopLevelFilter versionFile = [](const std::string& name) { return name == kVersionEntry; };
  auto treeCopied = copyTreeSkip(stagedApp, appDir, {"data", std::string(kVersionEntry)});
  if (treeCopied) treeCopied = copyFolder(os::fsPath(stagedApp), cleanPath(appDir), &versionFile);
  if (!treeCopied) return fail(strformat(msg::kCopyFilesFailed, treeCopied.error().message));
  (void)os::removeFile(marker);
  return {};
}

Result<> applyStagedUpdate(std::string_view installDir, std::string_view appDir, std::string_view staged) {
  const os::KillPointScope killPoints("elevated-apply");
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
