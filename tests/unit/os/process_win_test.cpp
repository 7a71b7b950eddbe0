#include <gtest/gtest.h>

#include <chrono>

#include "os/process.h"
#include "os/win/windows_internal.h"
#include "os_test_support.h"
#include "support/handle_list_win.h"

namespace kelm::os {
namespace {

ProcessSpec tiedFake(const test::TempDir& tmp, const std::string& name) {
  ProcessSpec spec;
  spec.program = test::installFake(tmp.file("bin"), name);
  spec.env = std::vector<std::string>{"KELM_FAKE_SCENARIOS=" + tmp.file("scenarios")};
  spec.endsWithUs = true;
  return spec;
}

// A server restarted after every end, for a day, must not gather the jobs that tie each run to us.
TEST(ProcessWin, AChildTiedToUsLeavesNoHandleBehindOnceItHasEnded) {
  test::TempDir tmp;
  const DWORD self = ::GetCurrentProcessId();
  const auto spec = tiedFake(tmp, "quick");  // no scenario: ends at once
  {
    auto warmUp = startProcess(spec);  // the first start opens what the process keeps (the DLLs' handles)
    ASSERT_TRUE(warmUp) << warmUp.error().message;
    ASSERT_TRUE(warmUp->wait());
  }
  const int before = test::listedHandleCount(self);
  if (before < 0) GTEST_SKIP() << "no system handle list";
  for (int i = 0; i < 10; ++i) {
    auto child = startProcess(spec);
    ASSERT_TRUE(child) << child.error().message;
    ASSERT_FALSE(child->notTiedToUs());
    ASSERT_TRUE(child->wait());
  }
  EXPECT_EQ(test::listedHandleCount(self), before);
}

// Letting go of a child tied to us that still runs does not end it: only our own end does.
TEST(ProcessWin, AChildTiedToUsRunsOnWhenLetGoOf) {
  test::TempDir tmp;
  test::writeScenario(tmp.file("scenarios"), "sleeper", {{"sleep_ms", 120000}});
  HANDLE watched = nullptr;
  {
    auto child = startProcess(tiedFake(tmp, "sleeper"));
    ASSERT_TRUE(child) << child.error().message;
    watched = ::OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, static_cast<DWORD>(child->pid()));
    ASSERT_NE(watched, nullptr);
  }
  EXPECT_EQ(::WaitForSingleObject(watched, 1000), static_cast<DWORD>(WAIT_TIMEOUT)) << "the child was ended";
  ::TerminateProcess(watched, 1);
  ::CloseHandle(watched);
}

}  // namespace
}  // namespace kelm::os
