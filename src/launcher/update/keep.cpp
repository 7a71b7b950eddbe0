#include "launcher/update/keep.h"

#include "base/path.h"
#include "base/strformat.h"
#include "base/text.h"
#include "launcher/notices.h"
#include "launcher/transfer.h"
#include "launcher/update/install_folder.h"
#include "launcher/update/swap.h"
#include "launcher/update/update_messages.h"
#include "launcher/update/version.h"
#include "os/fs.h"
#include "os/kill_point.h"

namespace kelm {

namespace {

constexpr std::string_view kDataName = "data";

// Removes what lies below `target` and not below `source`; at the top the data folder is left
// alone. Links are removed as names and never followed.
Result<> pruneTo(std::string_view source, std::string_view target, bool top) {
  const auto names = os::listFolder(target);
  if (!names) return std::unexpected(names.error());
  for (const std::string& name : *names) {
    if (top && toLower(name) == kDataName) continue;
    const std::string from = joinPath(source, name);
    const std::string here = joinPath(target, name);
    const auto kind = os::entryKind(here);
    if (!kind) return std::unexpected(kind.error());
    if (!os::pathExists(from)) {
      if (auto removed = os::removeAll(here); !removed) return removed;
    } else if (*kind == os::EntryKind::folder && os::entryKind(from) == os::EntryKind::folder) {
      if (auto pruned = pruneTo(from, here, false); !pruned) return pruned;
    }
  }
  return {};
}

// The kept application in the place of app: copied over it, what it lacks removed, VERSION last.
Result<> restoreApp(const Layout& layout) {
  const std::string& kept = layout.keptAppDir;
  auto restored = copyTreeSkip(kept, layout.appDir, {std::string(kDataName), std::string(kVersionEntry)});
  if (restored) restored = pruneTo(kept, layout.appDir, true);
  if (restored) {
    restored = os::copyTree(kept, layout.appDir, [](const std::string& name) { return toLower(name) == kVersionEntry; });
  }
  if (!restored) return fail(strformat(msg::kCopyFilesFailed, restored.error().message));
  return {};
}

Result<> finishRestore(const Layout& layout) {
  if (os::pathExists(layout.keptExe)) {
    if (auto placed = placeExecutable(layout, layout.keptExe); !placed) {
      return fail(strformat(msg::kCopyProgramFailed, placed.error().message));
    }
  }
  if (auto restored = restoreApp(layout); !restored) return restored;
  if (auto done = os::removeFile(layout.restoringMarker); !done) return done;
  // Back in place: the kept folder has served. A failure leaves it, but without the marker and
  // without a trial nothing puts it back again, and the next update replaces it.
  if (auto removed = os::removeAll(layout.keptDir); !removed) logf("rollback: %v", removed.error());
  return {};
}

bool sameBytes(std::string_view a, std::string_view b) {
  const auto first = fileSHA(a);
  const auto second = fileSHA(b);
  return first && second && digestMatches(*first, *second);
}

bool recordedFailed(std::string_view file, std::string_view version) {
  const auto text = os::readFile(file);
  return text && !trim(*text).empty() && parseVer(trim(*text)) == parseVer(version);
}

}  // namespace

Result<> keepPrevious(const Layout& layout) {
  const std::string& partial = layout.keptPartialDir;
  (void)os::removeAll(partial);  // a keeping cut short
  auto kept = os::createDirs(partial);
  if (kept) kept = copyTreeSkip(layout.appDir, joinPath(partial, kAppFolderName), {std::string(kDataName)});
  if (kept && os::pathExists(layout.exe)) kept = os::copyFile(layout.exe, joinPath(partial, kLauncherExeName));
  if (kept) kept = os::removeAll(layout.keptDir);
  if (kept) kept = os::renamePath(partial, layout.keptDir);
  if (!kept) (void)os::removeAll(partial);
  return kept;
}

bool keptExeDiffers(const Layout& layout) {
  return os::pathExists(layout.keptExe) && !sameBytes(layout.keptExe, layout.exe);
}

bool hasKept(const Layout& layout) { return isAppFolder(layout.keptAppDir); }

Result<> restoreKept(const Layout& layout, std::string_view failedVersion) {
  (void)os::createDirs(layout.stateDir);
  auto marked = os::writeFileAtomic(layout.restoringMarker, failedVersion);
  if (marked) marked = os::writeFileAtomic(layout.failedVersion, failedVersion);
  if (!marked) return marked;
  return finishRestore(layout);
}

bool resumeRestore(const Layout& layout) {
  const os::KillPointScope killPoints("rollback");
  if (!os::pathExists(layout.restoringMarker) || !dirWritable(layout.stateDir) || !hasKept(layout)) return false;
  logf("rollback interrupted: finishing from %v", layout.keptDir);
  const bool exeChanges = keptExeDiffers(layout);
  if (auto finished = finishRestore(layout); !finished) {
    logf("rollback: %v", finished.error());
    return false;
  }
  (void)os::removeFile(layout.justUpdated);  // the trial that failed is over
  return exeChanges;
}

bool versionFailedHere(const Layout& layout, std::string_view version) {
  return recordedFailed(layout.failedVersion, version) || recordedFailed(layout.userFailedVersion, version);
}

}  // namespace kelm
