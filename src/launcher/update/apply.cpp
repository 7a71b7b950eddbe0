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
#include "os/process.h"
#include "os/self.h"
#include "os/shell.h"

namespace kelm {

namespace {

namespace fs = std::filesystem;

// The built-in Users group, by its security identifier, so that the grant works in every language.
constexpr std::string_view kUsersModifyGrant = "*S-1-5-32-545:(OI)(CI)M";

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

Result<> applyStagedFiles(std::string_view installDir, std::string_view appDir, std::string_view staged) {
  const std::string stagedApp = joinPath(staged, kStagedAppName);
  if (!isAppFolder(stagedApp)) {
    return fail(std::string(msg::kInvalidPackage));
  }
  // The version file goes after the rest of the tree: a copy that stops part-way leaves the old
  // version named, and the folder never claims a version whose files it does not hold.
  const TopLevelFilter versionFile = [](const std::string& name) { return name == kVersionEntry; };
  auto treeCopied = copyTreeSkip(stagedApp, appDir, {"data", std::string(kVersionEntry)});
  if (treeCopied) treeCopied = copyFolder(os::fsPath(stagedApp), cleanPath(appDir), &versionFile);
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
