/*
 * Starts two fake programs that listen on different loopback ports and checks that
 * loopbackPortOwnedBy ties a port to the process listening on it. The scenarios folder has to be
 * in the environment before the fakes start, and the port has to accept connections before
 * ownership is asked.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "base/platform.h"
#include "os/env.h"
#include "os/net.h"
#include "os/process.h"
#include "os_test_support.h"
#include "support/listener.h"

namespace kelm::os {
namespace {

using namespace std::chrono_literals;

// A port that was free a moment ago.
unsigned short freePort() {
  // Nothing holds the port for the caller after the return, so another process could still take it
  // first.
  const test::Listener reserved;
  return reserved.port();
}

// The fake under `name`, listening on 127.0.0.1:port until it is killed.
Process startListener(const test::TempDir& tmp, const std::string& name, unsigned short port) {
  test::writeScenario(tmp.file("scenarios"), name, {{"listen", {{"port", port}}}});
  ProcessSpec spec;
  spec.program = test::installFake(tmp.file("bin"), name);
  spec.endsWithUs = true;
  auto process = startProcess(spec);
  EXPECT_TRUE(process) << (process ? "" : process.error().message);
  return process ? std::move(*process) : Process{};
}

// Pauses add up to 5 s over 100 tries; if each connect also uses its full 200 ms, giving up takes
// about 25 s.
bool waitForPort(unsigned short port) {
  for (int i = 0; i < 100; ++i) {
    if (tcpConnect("127.0.0.1", port, 200ms)) return true;
    std::this_thread::sleep_for(50ms);
  }
  return false;
}

TEST(LoopbackPortOwner, OnlyTheProcessThatListensOwnsThePort) {
  const test::TempDir tmp;
  test::ScopedEnv env;
  env.set("KELM_FAKE_SCENARIOS", tmp.file("scenarios"));
  const unsigned short port = freePort();
  Process squatter = startListener(tmp, "squatter", port);
  Process bystander = startListener(tmp, "bystander", freePort());
  ASSERT_TRUE(squatter.valid() && bystander.valid());
  ASSERT_TRUE(waitForPort(port));

  EXPECT_TRUE(loopbackPortOwnedBy(port, squatter.pid()));
  if (!kWindows || os::envOr("WINEPREFIX").empty()) {  // Wine reports no owning processes
    EXPECT_FALSE(loopbackPortOwnedBy(port, bystander.pid())) << "the bystander listens elsewhere";
  }
  EXPECT_FALSE(loopbackPortOwnedBy(freePort(), squatter.pid())) << "no listener: nobody owns the port";
  EXPECT_FALSE(loopbackPortOwnedBy(port, 0));

  // Waiting after the kill makes sure the process has ended before its port is asked about again.
  squatter.kill();
  (void)squatter.wait();
  bystander.kill();
  (void)bystander.wait();
  EXPECT_FALSE(loopbackPortOwnedBy(port, squatter.pid())) << "a port nobody listens on any more";
}

}  // namespace
}  // namespace kelm::os
