/*
 * Checks the limit on restarts by feeding RestartBudget made-up times, so no test has to wait.
 */
#include "launcher/server_watchdog.h"

#include <gtest/gtest.h>

#include <vector>

namespace kelm {
namespace {

using std::chrono::seconds;

// A restart exactly 60 seconds old no longer counts, and a refused one is not recorded. In the
// last row 50, 55 and 70 refuse 100, but at 110 only 55 and 70 still count, so it is allowed.
TEST(RestartBudget, ThreeRestartsInAnySixtySeconds) {
  struct Case {
    const char* name;
    std::vector<int> at;  // seconds of each asked restart
    std::vector<bool> allowed;
  } cases[] = {
      {"three at once, the fourth refused", {0, 0, 0, 0}, {true, true, true, false}},
      {"the fourth just inside the span", {0, 10, 20, 59}, {true, true, true, false}},
      {"the oldest has left the span", {0, 10, 20, 60}, {true, true, true, true}},
      {"slow crashes go on for ever", {0, 30, 61, 92, 123, 154}, {true, true, true, true, true, true}},
      {"the span slides", {0, 50, 55, 70, 100, 110}, {true, true, true, true, false, true}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RestartBudget budget;
    const auto start = std::chrono::steady_clock::time_point{} + seconds(1000);
    std::vector<bool> allowed;
    for (int at : c.at) allowed.push_back(budget.take(start + seconds(at)));
    EXPECT_EQ(allowed, c.allowed);
  }
}

}  // namespace
}  // namespace kelm
