#include "launcher/update/rollback.h"

#include <algorithm>
#include <optional>

#include "base/strformat.h"
#include "base/text.h"
#include "launcher/notices.h"
#include "launcher/update/keep.h"
#include "launcher/update/notes.h"
#include "launcher/update/switch.h"
#include "launcher/update/update_messages.h"
#include "launcher/update/version.h"
#include "os/fs.h"
#include "os/kill_point.h"

namespace kelm {

namespace {

// What older launchers write into the just-updated marker instead of the version.
constexpr std::string_view kAnyVersionMark = "1";

struct Note {
  std::string failed;
  std::string previous;
};

// The note's text: the failed version, a line break, the previous version.
std::optional<Note> parseNote(std::string_view text) {
  const auto end = text.find('\n');
  if (end == std::string_view::npos) return std::nullopt;
  Note note{trim(text.substr(0, end)), trim(text.substr(end + 1))};
  if (note.failed.empty() || note.previous.empty()) return std::nullopt;
  return note;
}

// One line for the log: line breaks become spaces.
std::string oneLine(std::string_view text) {
  std::string line(text);
  std::ranges::replace(line, '\n', ' ');
  return line;
}

// This account's note "<failed version>\n<previous version>", when it still fits the install
// folder: the app folder holds the failed version and the kept folder the previous one.
std::optional<Note> fittingNote(const Layout& layout) {
  const std::string text = readNote(layout.runPreviousNote);
  if (text.empty()) return std::nullopt;
  const auto note = parseNote(text);
  if (!note || !hasKept(layout) || localVersion(layout.appDir) != note->failed ||
      localVersion(layout.kept.app) != note->previous) {
    (void)os::removeFile(layout.runPreviousNote);  // a note left is judged the same way at the next start
    return std::nullopt;
  }
  return note;
}

// The kept version for this account only: its application where it is kept, or its executable
// started from there when the update brought a new one.
PreviousRun keptForThisAccount(const Layout& layout) {
  if (!layout.runningKept && keptExeDiffers(layout)) return {layout, layout.kept.exe};
  return {withApp(layout, layout.kept.app), {}};
}

// The kept version put back for all; a running kept executable makes way for the installed one.
Result<PreviousRun> restoreForAll(const Layout& layout, std::string_view failed) {
  const bool exeChanges = layout.runningKept || keptExeDiffers(layout);
  if (auto restored = undoSwitch(layout, failed); !restored) return std::unexpected(restored.error());
  return PreviousRun{layout, exeChanges ? layout.exe : std::string()};
}

// A switch cut short: finished when this run may write the install folder (an update's new version
// then starts as its trial, an undo's kept executable in place of this one), else the old version
// served whole from where it lies.
std::optional<PreviousRun> resumeSwitch(const Layout& layout) {
  const PendingSwitch pending = pendingSwitch(layout);
  if (pending == PendingSwitch::none) return std::nullopt;
  // The app folder may be missing at this step: only the folders that stay are asked.
  if (!dirWritable(layout.installDir) || !dirWritable(layout.stateDir)) {
    logf("update switch interrupted, left for a run that may write %v", layout.installDir);
    return PreviousRun{withApp(layout, appBeforeSwitch(layout)), {}};
  }
  if (pending == PendingSwitch::back) {
    logf("rollback interrupted: finishing from %v", layout.kept.dir);
    const bool exeChanges = layout.runningKept || keptExeDiffers(layout);
    if (auto finished = finishUndo(layout); !finished) {
      logf("rollback: %v", finished.error());
      return PreviousRun{withApp(layout, appBeforeSwitch(layout)), {}};
    }
    (void)os::removeFile(layout.justUpdated);  // the trial that failed is over
    return PreviousRun{layout, exeChanges ? layout.installed.exe : std::string()};
  }
  logf("update switch interrupted: finishing from %v", layout.incoming.dir);
  if (auto finished = finishSwitch(layout); !finished) {
    logf("update: %v", finished.error());
    return PreviousRun{withApp(layout, appBeforeSwitch(layout)), {}};
  }
  // This account's start of the new version is its trial.
  (void)os::createDirs(layout.runtimeDir);  // a failure shows in the write
  if (auto marked = os::writeFileAtomic(layout.justUpdated, localVersion(layout.installed.app)); !marked) {
    logf("update: %v", marked.error());
  }
  return PreviousRun{layout, layout.installed.exe};
}

}  // namespace

bool trialPending(const Layout& layout) {
  const std::string installed = localVersion(layout.appDir);
  if (os::pathExists(layout.justUpdated)) {
    const std::string named = readNote(layout.justUpdated);
    if (!named.empty() && (named == kAnyVersionMark || named == installed)) return true;
    (void)os::removeFile(layout.justUpdated);  // a marker left is judged the same way at the next start
  }
  // Another account's update: while the version it replaced is kept, this account's first start of
  // the installed version is a trial too (without the after-update message). Not while this account
  // runs the kept version (its note, or the kept executable).
  if (layout.runningKept || layout.appDir == layout.kept.app || os::pathExists(layout.runPreviousNote) ||
      !hasKept(layout)) {
    return false;
  }
  return readNote(layout.heldVersion) != installed;
}

void trialHeld(const Layout& layout) {
  const bool announce = os::pathExists(layout.justUpdated);
  (void)os::removeFile(layout.justUpdated);  // a marker left only makes the next start a trial again
  const std::string installed = localVersion(layout.appDir);
  (void)os::createDirs(layout.runtimeDir);  // a failure shows in the write
  if (auto noted = os::writeFileAtomic(layout.heldVersion, installed); !noted) {
    logf("update: %v", noted.error());  // the next start tries this version again
  }
  if (announce) messageBox(updatedMessage(installed, changelogNotes(layout.appDir, installed)), kStyleInfo);
}

Result<PreviousRun> rollBack(const Layout& layout, std::string_view reason) {
  const os::KillPointScope killPoints("rollback");
  if (!hasKept(layout)) return fail("rollback: no previous version is kept");
  const std::string failed = localVersion(layout.appDir);
  const std::string previous = localVersion(layout.kept.app);
  logf("rollback: %s → %s: %s", failed, previous, oneLine(reason));
  PreviousRun next;
  if (installFolderWritable(layout)) {
    auto restored = restoreForAll(layout, failed);
    if (!restored) return restored;
    next = std::move(*restored);
  } else {
    (void)os::createDirs(layout.runtimeDir);  // a failure shows in the writes below
    auto noted = os::writeFileAtomic(layout.userFailedVersion, failed);
    if (noted) noted = os::writeFileAtomic(layout.runPreviousNote, failed + "\n" + previous + "\n");
    if (!noted) return std::unexpected(noted.error());
    next = keptForThisAccount(layout);
  }
  (void)os::removeFile(layout.justUpdated);  // a marker left only makes the next start a trial again
  messageBox(strformat(msg::kRolledBack, failed, previous), kStyleInfo);
  return next;
}

PreviousRun startingRun(const Layout& layout) {
  if (auto resumed = resumeSwitch(layout)) return std::move(*resumed);
  return previousForThisAccount(layout);
}

PreviousRun previousForThisAccount(const Layout& layout) {
  const auto note = fittingNote(layout);
  if (note && installFolderWritable(layout)) {
    logf("rollback: %s put back for every account", note->previous);
    auto restored = restoreForAll(layout, note->failed);
    if (restored) {
      (void)os::removeFile(layout.runPreviousNote);  // a note left no longer fits and is dropped next time
      return std::move(*restored);
    }
    logf("rollback: %v", restored.error());
  }
  if (note) (void)os::removeFile(layout.justUpdated);  // this account's trial of it is over
  if (note || (layout.runningKept && hasKept(layout))) return keptForThisAccount(layout);
  return {layout, {}};
}

}  // namespace kelm
