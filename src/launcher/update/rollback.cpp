#include "launcher/update/rollback.h"

#include <algorithm>
#include <charconv>
#include <optional>

#include "base/strformat.h"
#include "base/text.h"
#include "launcher/notices.h"
#include "launcher/update/keep.h"
#include "launcher/update/marker.h"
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

// The failed trials counted so far: "<version>\n<count>", or none.
TrialFailures countedFailures(const Layout& layout) {
  const auto note = parseNote(Marker(layout.failedTrials).read());
  if (!note) return {};
  TrialFailures counted{note->failed, 0};
  (void)std::from_chars(note->previous.data(), note->previous.data() + note->previous.size(), counted.count);
  return counted;
}

// This account's note "<failed version>\n<previous version>", when it still fits the install
// folder: the app folder holds the failed version and the kept folder the previous one.
std::optional<Note> fittingNote(const Layout& layout) {
  const std::string text = Marker(layout.runPreviousNote).read();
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

// Whether this run may change the install folder. Between the renames of a switch the app
// folder may be missing: then only the folders that stay are asked.
bool mayChangeInstall(const Layout& layout) {
  return dirWritable(layout.installDir) && dirWritable(layout.stateDir) &&
         (!os::isDirectory(layout.installed.app) || dirWritable(layout.installed.app));
}

// No check while a failed trial waits: the undone version is not offered before the kept one served.
StartPlan going(PreviousRun run, bool check) {
  const bool waits = failedTrialWaits(run.layout);
  return {std::move(run.layout), std::move(run.restartExe), false, check && !waits};
}

// A switch this run cannot finish: the old version, whole where it lies at that step.
StartPlan oldVersionWhole(const Layout& layout, bool checks) {
  return going({withApp(layout, appBeforeSwitch(layout)), {}}, checks);
}

// The update cut short, finished: this account's start of its new version is its trial.
StartPlan finishedSwitch(const Layout& layout, bool checks) {
  logf("update switch interrupted: finishing from %v", layout.incoming.dir);
  if (auto finished = finishSwitch(layout); !finished) {
    logf("update: %v", finished.error());
    return oldVersionWhole(layout, checks);
  }
  if (auto marked = Marker(layout.justUpdated).write(localVersion(layout.installed.app)); !marked) {
    logf("update: %v", marked.error());
  }
  return going({layout, layout.installed.exe}, false);
}

// The undo cut short, finished: the kept executable takes over when it differs from this one.
StartPlan finishedUndo(const Layout& layout, bool checks) {
  logf("rollback interrupted: finishing from %v", layout.kept.dir);
  const bool exeChanges = layout.runningKept || keptExeDiffers(layout);
  if (auto finished = finishUndo(layout); !finished) {
    logf("rollback: %v", finished.error());
    return oldVersionWhole(layout, checks);
  }
  (void)os::removeFile(layout.justUpdated);  // the trial that failed is over
  return going({layout, exeChanges ? layout.installed.exe : std::string()}, checks);
}

// This account's kept version, for every account now; where that fails, for this account again.
StartPlan keptPutBack(const Layout& layout, const std::string& failed, bool checks) {
  logf("rollback: %s put back for every account", localVersion(layout.kept.app));
  auto restored = restoreForAll(layout, failed);
  if (restored) {
    (void)os::removeFile(layout.runPreviousNote);  // a note left no longer fits and is dropped next time
    return going(std::move(*restored), checks);
  }
  logf("rollback: %v", restored.error());
  (void)os::removeFile(layout.justUpdated);  // this account's trial of it is over
  return going(keptForThisAccount(layout), checks);
}

}  // namespace

bool trialPending(const Layout& layout) {
  const std::string installed = localVersion(layout.appDir);
  if (os::pathExists(layout.justUpdated)) {
    const std::string named = Marker(layout.justUpdated).read();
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
  return Marker(layout.heldVersion).read() != installed;
}

void trialHeld(const Layout& layout) {
  const bool announce = os::pathExists(layout.justUpdated);
  (void)os::removeFile(layout.justUpdated);  // a marker left only makes the next start a trial again
  const std::string installed = localVersion(layout.appDir);
  if (auto noted = Marker(layout.heldVersion).write(installed); !noted) {
    logf("update: %v", noted.error());  // the next start tries this version again
  }
  if (announce) messageBox(updatedMessage(installed, changelogNotes(layout.appDir, installed)), kStyleInfo);
}

bool failedTrialWaits(const Layout& layout) { return os::pathExists(layout.failedTrial); }

void keptServed(const Layout& layout) {
  const std::string failed = Marker(layout.failedTrial).read();
  if (!installFolderWritable(layout)) return;
  Result<> noted;
  if (!failed.empty() && parseVer(failed) != parseVer(localVersion(layout.appDir))) {
    const TrialFailures counted = countFailure(countedFailures(layout), failed);
    logf("update: %s failed its trial %d of %d times", failed, counted.count, kTrialTries);
    noted = failedForAll(counted) ? Marker(layout.failedVersion).write(failed)
                                  : Marker(layout.failedTrials).write(strformat("%s\n%d\n", failed, counted.count));
  }
  if (noted) noted = os::removeFile(layout.failedTrial);
  if (!noted) logf("update: %v", noted.error());  // the next start that serves counts it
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
    auto noted = Marker(layout.userFailedVersion).write(failed);
    if (noted) noted = Marker(layout.runPreviousNote).write(failed + "\n" + previous + "\n");
    if (!noted) return std::unexpected(noted.error());
    next = keptForThisAccount(layout);
  }
  (void)os::removeFile(layout.justUpdated);  // a marker left only makes the next start a trial again
  messageBox(strformat(msg::kRolledBack, failed, previous), kStyleInfo);
  return next;
}

UpdateState readUpdateState(const Layout& layout, bool checks) {
  UpdateState state;
  state.pending = pendingSwitch(layout);
  state.keptWhole = hasKept(layout);
  state.runningKept = layout.runningKept;
  state.checks = checks;
  state.trialFailed = failedTrialWaits(layout);
  if (state.pending != PendingSwitch::none) {
    const auto versionOf = [](const std::string& app) { return isAppFolder(app) ? localVersion(app) : std::string(); };
    state.installedVersion = versionOf(layout.installed.app);
    state.incomingVersion = versionOf(layout.incoming.app);
    state.undoneVersion = Marker(layout.failedTrial).read();
  }
  if (state.pending == PendingSwitch::none || switchLeftOver(state)) {
    if (const auto note = fittingNote(layout)) state.noteFailed = note->failed;
    if (checks) state.trialDue = trialPending(layout);
  }
  if (state.pending != PendingSwitch::none || !state.noteFailed.empty())
    state.installWritable = mayChangeInstall(layout);
  return state;
}

StartPlan planStart(const Layout& layout, bool checks) {
  const UpdateState state = readUpdateState(layout, checks);
  if (dropsLeftOver(state)) {
    logf("update: the trees of a switch left from before %s removed", state.installedVersion);
    if (auto dropped = dropLeftOverSwitch(layout); !dropped) logf("update: %v", dropped.error());
  }
  switch (decideStart(state)) {
    case StartStep::finishSwitch:
      return finishedSwitch(layout, checks);
    case StartStep::finishUndo:
      return finishedUndo(layout, checks);
    case StartStep::runOldVersion:
      logf("update switch interrupted, left for a run that may write %v", layout.installDir);
      return oldVersionWhole(layout, checks);
    case StartStep::putKeptBack:
      return keptPutBack(layout, state.noteFailed, checks);
    case StartStep::runKeptHere:
      if (!state.noteFailed.empty()) (void)os::removeFile(layout.justUpdated);  // its trial here is over
      return going(keptForThisAccount(layout), checks);
    case StartStep::trial:
      return {layout, {}, true, false};
    case StartStep::check:
      return {layout, {}, false, true};
    case StartStep::plain:
      break;
  }
  return {layout, {}, false, false};
}

}  // namespace kelm
