#include "launcher/update/keep.h"

#include "base/path.h"
#include "base/strformat.h"
#include "base/text.h"
#include "launcher/notices.h"
#include "launcher/transfer.h"
#include "launcher/update/app_copy.h"
#include "launcher/update/swap.h"
#include "launcher/update/update_messages.h"
#include "launcher/update/version.h"
#include "os/fs.h"
#include "os/kill_point.h"

namespace kelm {

namespace {

Result<> finishRestore(const Layout& layout) {
  if (os::pathExists(layout.keptExe)) {
    if (auto placed = placeExecutable(layout, layout.keptExe); !placed) {
      return failText(msg::kCopyProgramFailed, placed.error());
    }
  }
  if (auto restored = copyAppOver(layout.keptAppDir, layout.appDir, true); !restored) return restored;
  if (auto done = os::removeFile(layout.restoringMarker); !done) return done;
  // Back in place: the kept folder has served. It leaves its name whole first (one rename), so that
  // a deletion cut short never leaves half a version under it; what stays under the partial name
  // the next keeping removes, and a kept folder left whole the next start (resumeRestore).
  (void)os::removeAll(layout.keptPartialDir);  // a leftover; the rename below fails while it stays
  auto removed = os::renamePath(layout.keptDir, layout.keptPartialDir);
  if (removed) removed = os::removeAll(layout.keptPartialDir);
  if (!removed) logf("rollback: %v", removed.error());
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
  if (kept) kept = copyTreeSkip(layout.appDir, layout.keptPartialAppDir, {std::string(kDataFolderName)});
  if (kept && os::pathExists(layout.exe)) kept = os::copyFile(layout.exe, layout.keptPartialExe);
  if (kept) kept = os::removeAll(layout.keptDir);
  if (kept) kept = os::renamePath(partial, layout.keptDir);
  if (!kept) (void)os::removeAll(partial);  // the keeping's failure is what counts; the next one removes it first
  return kept;
}

bool keptExeDiffers(const Layout& layout) {
  return os::pathExists(layout.keptExe) && !sameBytes(layout.keptExe, layout.exe);
}

bool hasKept(const Layout& layout) { return isAppFolder(layout.keptAppDir); }

bool keptIsInstalled(const Layout& layout) {
  return hasKept(layout) && localVersion(layout.keptAppDir) == localVersion(layout.appDir);
}

Result<> restoreKept(const Layout& layout, std::string_view failedVersion) {
  (void)os::createDirs(layout.stateDir);  // a failure shows when the marker is written
  auto marked = os::writeFileAtomic(layout.restoringMarker, failedVersion);
  if (marked) marked = os::writeFileAtomic(layout.failedVersion, failedVersion);
  if (!marked) return marked;
  return finishRestore(layout);
}

bool resumeRestore(const Layout& layout) {
  const os::KillPointScope killPoints("rollback");
  if (!os::pathExists(layout.restoringMarker)) {
    // An update cut short before its copy keeps again when it is offered again.
    if (!os::pathExists(layout.applyingMarker) && keptIsInstalled(layout) && dirWritable(layout.stateDir)) {
      (void)os::removeAll(layout.keptDir);  // a failure leaves it to the next start
    }
    return false;
  }
  if (!dirWritable(layout.stateDir) || !hasKept(layout)) return false;
  // The marker names the failed version, whose record may not have been written yet.
  const auto failed = os::readFile(layout.restoringMarker);
  if (!failed) return false;  // judged again at the next start
  logf("rollback interrupted: finishing from %v", layout.keptDir);
  const bool exeChanges = keptExeDiffers(layout);
  if (auto finished = restoreKept(layout, trim(*failed)); !finished) {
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
