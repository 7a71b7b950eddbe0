// What a start does about the update, decided once from what it finds: a pure function of an
// UpdateState, which the start reads before anything else of the update (launcher/update/rollback.h).
#pragma once

#include <string>
#include <string_view>

namespace kelm {

// A switch of versions cut short (launcher/update/switch.h), as the trees show it.
enum class PendingSwitch {
  none,     // no switch is pending
  forward,  // runtime\next-version: an update to be finished
  back,     // runtime\undone-version: an undo to be finished
};

// Everything a start needs to know about the update.
struct UpdateState {
  PendingSwitch pending = PendingSwitch::none;
  bool installWritable = false;  // this run may change the install folder (asked only when it matters)
  bool keptWhole = false;        // a kept version is there to go back to
  bool runningKept = false;      // this program is the kept version's executable
  std::string noteFailed = {};   // this account's run-previous note, when it fits: the version it does not run
  bool trialDue = false;         // the installed version is still on trial for this account
  bool checks = true;            // the start may check for an update (no --noupdate)
  bool trialFailed = false;      // a failed trial waits for the verdict of the version now installed
  // What the versions on disk name, for judging a switch cut short (empty where there is none).
  std::string installedVersion = {};  // the install folder's app
  std::string incomingVersion = {};   // runtime\next-version's app
  std::string undoneVersion = {};     // the version an undo records as failed (runtime\trial-failed)
};

enum class StartStep {
  finishSwitch,   // finish the interrupted update, then start its new version afresh
  finishUndo,     // finish the interrupted undo, then go on with the kept version
  runOldVersion,  // a switch this run cannot finish: serve the old version whole where it lies
  putKeptBack,    // this account's kept version goes back for every account
  runKeptHere,    // this account runs the kept version where it lies
  trial,          // the installed version's trial
  check,          // check for an update, then start
  plain,          // start as installed
};

// A version whose trial failed is tried again at later starts: it counts as failed for every
// account (runtime\failed-version) at its kTrialTries-th failed trial, and a failed trial counts
// only once the kept version then served under the same conditions (its server answered its start
// page), so that what another program causes on this machine (the port held, the server kept busy)
// never fails a good version for all.
inline constexpr int kTrialTries = 3;

// The failed trials counted so far (runtime\failed-trials), of one version.
struct TrialFailures {
  std::string version = {};
  int count = 0;
};

// The failed trials with one more of `version`'s (a count of another version starts anew).
TrialFailures countFailure(const TrialFailures& counted, std::string_view version);

// Whether the version has failed as often as it may.
bool failedForAll(const TrialFailures& counted);

// Whether the trees of a pending switch were left from before the installed version came by other
// means (a setup): an update that would bring an older version than the installed one, or an undo
// of a version other than the installed one while the version to go back to is still kept. Neither
// can be met while a real switch is on its way (its steps keep the installed version one of the
// two, and the undo records the version it undoes before it starts).
bool switchLeftOver(const UpdateState& state);

// Whether this start removes such trees (only a run that may write the install folder does).
bool dropsLeftOver(const UpdateState& state);

// A switch left over counts as none. While a failed trial waits, a start that is no trial serves
// without a check, so that the undone version is not offered again before the kept one has served.
StartStep decideStart(const UpdateState& state);

}  // namespace kelm
