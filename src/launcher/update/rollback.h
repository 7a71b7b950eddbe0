// The first start after an update is a trial of the new version: it holds when the server opens
// its port, the window's start page answers with a status below 500 within kTrialSpan (a build
// setting, launcher/build_settings.h) and the window opens. (A PHP that cannot be started at all,
// a port that another program holds and a page that gets no answer are no fault of the update:
// the trial comes again at the next start.)
// When it fails, the version kept before the update (launcher/update/keep.h) comes back: for every
// account when this run may change the install folder, else for this account only, which then
// runs the kept version from where it is kept until the install folder is put right.
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"
#include "launcher/layout.h"
#include "launcher/update/start_step.h"

namespace kelm {

// Whether this start is the trial of an update: this account's just-updated marker names the
// version in the app folder (an older marker, "1", names any), or, while a previous version is
// kept and this start runs the installed one, this account's trial has not yet held for the
// installed version (its held-version names another): an update another account made, whose
// failure that account may not have been able to undo for all. A marker that names another version
// was left by an update that did not go in or a start that ended while putting the kept version
// back, and is removed.
bool trialPending(const Layout& layout);

// The trial held: the installed version is this account's held-version; with the marker (this
// account's update) the marker goes and the after-update message is shown.
void trialHeld(const Layout& layout);

// Whether a failed trial waits to be counted (runtime\trial-failed): the next start that serves
// another version asks its start page first (keptServed when it answers).
bool failedTrialWaits(const Layout& layout);

// The version now served answered its start page: the failed trial of another version counts
// (countFailure), and at the last of its tries that version is failed for every account. A run that
// may not write the install folder changes nothing; a record of the version now served is dropped.
void keptServed(const Layout& layout);

// How the start goes on with the previous version.
struct PreviousRun {
  Layout layout;           // the map to run with: the install folder, or its kept application
  std::string restartExe;  // not empty: this program ends and the previous executable is started
};

// The undo of a failed trial: the update log's "rollback: <new> → <previous>: <reason>", the
// kept version put back (undoSwitch) when the install folder may be written, else remembered for
// this account (the failed version and the note run-previous in its runtime folder), the marker
// removed, one information box naming both versions. Fails (and changes nothing) when no version is
// kept, or with the put-back's error.
Result<PreviousRun> rollBack(const Layout& layout, std::string_view reason);

// What this start runs and does about the update.
struct StartPlan {
  Layout layout;           // the map to run with: the install folder, or a kept application
  std::string restartExe;  // not empty: this program ends and this executable is started
  bool trial = false;      // the start is the installed version's trial
  bool check = false;      // the start checks for an update first (launcher/update/check.h)
};

// What a start finds, read once: the trees of a switch cut short, this account's notes (a
// run-previous note that no longer fits the install folder, an after-update marker of another
// version: both removed as they are read), and whether this run may change the install folder
// when that matters. `checks`: the start may check for an update.
UpdateState readUpdateState(const Layout& layout, bool checks);

// The start's step (decideStart of readUpdateState), taken: a switch cut short is finished when
// this run may write the install folder (the new version started afresh as its trial; after an
// undo, the kept executable when it differs), else the old version served whole where it lies;
// this account's kept version put back for all when it may, else run where it lies; or the trial,
// the check, or a plain start.
StartPlan planStart(const Layout& layout, bool checks);

}  // namespace kelm
