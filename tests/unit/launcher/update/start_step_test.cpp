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
  };
  for (const Case& c : cases) EXPECT_EQ(decideStart(c.state), c.step) << c.what;
}

}  // namespace
}  // namespace kelm
