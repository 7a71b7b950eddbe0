#include "launcher/update/start_step.h"

#include <gtest/gtest.h>

namespace kelm {
namespace {

TEST(DecideStart, OneStepForEveryState) {
  using P = PendingSwitch;
  using S = StartStep;
  struct Case {
    const char* what;
    UpdateState state;
    StartStep step;
  } cases[] = {
      {"nothing of an update", {}, S::check},
      {"no checks wanted", {.checks = false}, S::plain},
      {"the installed version on trial", {.trialDue = true}, S::trial},
      {"no trial without checks", {.trialDue = true, .checks = false}, S::plain},
      {"an update cut short, writable",
       {.pending = P::forward, .installWritable = true, .trialDue = true},
       S::finishSwitch},
      {"an update cut short, read-only", {.pending = P::forward}, S::runOldVersion},
      {"an undo cut short, writable", {.pending = P::back, .installWritable = true}, S::finishUndo},
      {"an undo cut short, read-only", {.pending = P::back, .noteFailed = "1.6.0"}, S::runOldVersion},
      {"a switch cut short comes first, also without checks",
       {.pending = P::forward, .installWritable = true, .checks = false},
       S::finishSwitch},
      {"this account's note, writable",
       {.installWritable = true, .keptWhole = true, .noteFailed = "1.6.0"},
       S::putKeptBack},
      {"this account's note, read-only", {.keptWhole = true, .noteFailed = "1.6.0", .trialDue = true}, S::runKeptHere},
      {"the kept executable runs", {.keptWhole = true, .runningKept = true}, S::runKeptHere},
      {"the kept executable, nothing kept any more", {.runningKept = true}, S::check},
      {"a failed trial waits: serve before any check", {.trialFailed = true}, S::plain},
      {"a failed trial waits, the installed version still on trial", {.trialDue = true, .trialFailed = true}, S::trial},
  };
  for (const Case& c : cases) EXPECT_EQ(decideStart(c.state), c.step) << c.what;
}

TEST(CountFailure, AVersionFailsForAllAtItsLastTry) {
  struct Case {
    const char* what;
    TrialFailures counted;
    const char* version;
    int count;
    bool failed;
  } cases[] = {
      {"the first failure", {}, "1.6.0", 1, false},
      {"one more of the same version", {"1.6.0", 1}, "1.6.0", 2, false},
      {"the last try", {"1.6.0", kTrialTries - 1}, "1.6.0", kTrialTries, true},
      {"the same version written otherwise", {"1.6", kTrialTries - 1}, "1.6.0", kTrialTries, true},
      {"another version starts anew", {"1.5.0", kTrialTries - 1}, "1.6.0", 1, false},
      {"a count that is no number starts anew", {"1.6.0", 0}, "1.6.0", 1, false},
      {"a negative count starts anew", {"1.6.0", -5}, "1.6.0", 1, false},
  };
  for (const Case& c : cases) {
    const TrialFailures counted = countFailure(c.counted, c.version);
    EXPECT_EQ(counted.version, c.version) << c.what;
    EXPECT_EQ(counted.count, c.count) << c.what;
    EXPECT_EQ(failedForAll(counted), c.failed) << c.what;
  }
}

// A setup put 1.8.0 in place over the trees of a switch that an older version left.
TEST(DecideStart, ASwitchLeftFromBeforeTheInstalledVersionCountsAsNone) {
  using P = PendingSwitch;
  using S = StartStep;
  struct Case {
    const char* what;
    UpdateState state;
    bool leftOver;
    StartStep step;
  } cases[] = {
      {"an update to a newer version, not yet switched",
       {.pending = P::forward, .installWritable = true, .installedVersion = "1.7.0", .incomingVersion = "1.8.0"},
       false,
       S::finishSwitch},
      {"an update of the executable alone (the same application version)",
       {.pending = P::forward, .installWritable = true, .installedVersion = "1.8.0", .incomingVersion = "1.8.0"},
       false,
       S::finishSwitch},
      {"an update already switched: only its tree's folder is left",
       {.pending = P::forward, .installWritable = true, .installedVersion = "1.8.0"},
       false,
       S::finishSwitch},
      {"between the renames: no application installed",
       {.pending = P::forward, .installWritable = true, .incomingVersion = "1.0.0"},
       false,
       S::finishSwitch},
      {"an update to an older version than the installed one",
       {.pending = P::forward, .installWritable = true, .installedVersion = "1.8.0", .incomingVersion = "1.0.0"},
       true,
       S::check},
      {"the same, read-only: served as installed, its trial too",
       {.pending = P::forward, .trialDue = true, .installedVersion = "1.8.0", .incomingVersion = "1.0.0"},
       true,
       S::trial},
      {"an undo of the installed version, not yet switched",
       {.pending = P::back,
        .installWritable = true,
        .keptWhole = true,
        .installedVersion = "1.6.0",
        .undoneVersion = "1.6.0"},
       false,
       S::finishUndo},
      {"an undo already switched: nothing kept any more",
       {.pending = P::back, .installWritable = true, .installedVersion = "1.0.0", .undoneVersion = "1.6.0"},
       false,
       S::finishUndo},
      {"an undo of another version while 1.0.0 is kept",
       {.pending = P::back,
        .installWritable = true,
        .keptWhole = true,
        .installedVersion = "1.8.0",
        .undoneVersion = "1.6.0"},
       true,
       S::check},
      {"an undo that names no version",
       {.pending = P::back, .installWritable = true, .keptWhole = true, .checks = false, .installedVersion = "1.8.0"},
       true,
       S::plain},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(switchLeftOver(c.state), c.leftOver) << c.what;
    EXPECT_EQ(dropsLeftOver(c.state), c.leftOver && c.state.installWritable) << c.what;
    EXPECT_EQ(decideStart(c.state), c.step) << c.what;
  }
}

}  // namespace
}  // namespace kelm
