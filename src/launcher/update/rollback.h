// The first start after an update is a trial of the new version: it holds when the server opens
// its port, the window's start page answers with a status below 500 within kTrialSpan (a build
// setting, launcher/build_settings.h) and the
// window opens. (A PHP that cannot be started at all is no fault of the update.)
// When it fails, the version kept before the update (launcher/update/keep.h) comes back: for every
// account when this run may change the install folder, else for this account only, which then
// runs the kept version from where it is kept until the install folder is put right.
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"
#include "launcher/layout.h"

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

// At start, for an account that runs the kept version after a rollback it could not apply for all:
// the install folder still holds the version that failed and the kept folder the previous one.
// Then, when this run may write the install folder, the kept version is put back for all and the
// note goes; otherwise this account runs the kept version again. A note that no longer fits the
// install folder (another update, a put-back) is removed. Without a note: the map as it is.
PreviousRun previousForThisAccount(const Layout& layout);

// What this start runs, before anything else of the update: a switch cut short is finished first
// when this run may write the install folder (the new version started afresh as its trial; after
// an undo, the kept executable when it differs), else the old version served whole where it lies;
// otherwise previousForThisAccount.
PreviousRun startingRun(const Layout& layout);

}  // namespace kelm
