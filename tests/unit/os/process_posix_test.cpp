#include <signal.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "os/process.h"
#include "os_test_support.h"

namespace kelm::os {
namespace {

// Whether the process table still holds `pid`: a child that ended stays there, as a zombie, until
// its parent waits for it.
bool inProcessTable(long pid) { return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH; }

// A child that nobody waits for, such as the add-printer wizard, is waited for once it ends, so that
// a long run of the launcher does not gather ended children.
TEST(ProcessPosix, AChildLetGoOfLeavesNothingBehindWhenItEnds) {
  test::TempDir tmp;
  ProcessSpec spec;
  spec.program = test::installFake(tmp.file("bin"), "rundll32");  // no scenario: ends at once
  spec.env = std::vector<std::string>{};
  auto child = startProcess(spec);
  ASSERT_TRUE(child) << child.error().message;
  const long pid = child->pid();
  reapWhenEnded(std::move(*child));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (inProcessTable(pid) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_FALSE(inProcessTable(pid)) << "the ended child stays behind";
}

}  // namespace
}  // namespace kelm::os
