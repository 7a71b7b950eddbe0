/*
 * Covers the launcher's handling of the PHP server: the arguments and environment it is started
 * with, the wait until its port answers, and the wait until it ends. The first two compare whole
 * lists, so order matters as much as content. The waits run against real ports, threads and
 * processes, and their spans are far enough apart that a slow machine should not change a result.
 */
#include "launcher/app_server.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "base/path.h"
#include "launcher/layout.h"
#include "launcher/server_secret.h"
#include "os/os_test_support.h"
#include "support/listener.h"
#include "support/scoped_env.h"

namespace kelm {
namespace {

// The guard appears twice on purpose: as the file PHP prepends to each script, and as the last
// argument, which PHP's built-in server takes as its router script.
TEST(ServerArguments, InTheirOrderWithWholePathsAndNothingInTheInstallFolderButTheApp) {
  const Layout layout = layoutOf("C:\\Program Files\\Tivara Kelm", "C:\\Users\\Ελένη\\AppData\\Local\\Tivara Kelm",
                                 "C:\\Users\\Ελένη\\AppData\\Local\\Tivara Kelm", PathStyle::windows);
  const std::string runtime = "C:\\Users\\Ελένη\\AppData\\Local\\Tivara Kelm\\runtime\\";
  const std::string guard = runtime + "request-guard.php";
  const std::vector<std::string> expected = {
      "-c", runtime + "php.ini", "-d", "auto_prepend_file=" + guard,
      "-S", "127.0.0.1:8091",    "-t", "C:\\Program Files\\Tivara Kelm\\app\\public",
      guard};
  EXPECT_EQ(serverArguments(layout), expected);
}

TEST(ServerEnvironment, AppendsOurEntriesAndTheLastOfANameWins) {
  struct Case {
    std::vector<std::string> inherited;
    std::vector<std::string> expected;
  } cases[] = {
      {{"PATH=/bin", "HOME=/h"}, {"PATH=/bin", "HOME=/h", "KELM_KIOSK=1", "KELM_DATA_DIR=D", "KELM_WINDOW_SECRET=s"}},
      {{"KELM_WINDOW_SECRET=planted", "A=1"}, {"A=1", "KELM_KIOSK=1", "KELM_DATA_DIR=D", "KELM_WINDOW_SECRET=s"}},
      {{"KELM_DATA_DIR=old", "A=1", "kelm_kiosk=0"},
       {"A=1", "KELM_KIOSK=1", "KELM_DATA_DIR=D", "KELM_WINDOW_SECRET=s"}},
      {{"=C:=C:\\x", "Path=a", "PATH=b"},
       {"=C:=C:\\x", "PATH=b", "KELM_KIOSK=1", "KELM_DATA_DIR=D", "KELM_WINDOW_SECRET=s"}},
      {{"Ω=1", "ω=2", "FLAG"}, {"ω=2", "FLAG", "KELM_KIOSK=1", "KELM_DATA_DIR=D", "KELM_WINDOW_SECRET=s"}},
      {{}, {"KELM_KIOSK=1", "KELM_DATA_DIR=D", "KELM_WINDOW_SECRET=s"}},
  };
  // Names compare without regard to case, beyond ASCII too: "Ω=1" gives way to "ω=2". The later
  // entry keeps its own place and spelling. An entry without "=" stays, and so does "=C:=C:\x",
  // the form in which Windows stores a drive's current folder; reading its name as empty would
  // confuse such entries with each other.
  for (const auto& c : cases) EXPECT_EQ(serverEnvironment(c.inherited, "D", {"KELM_WINDOW_SECRET=s"}), c.expected);
}

TEST(WaitPort, FindsAServerThatListensLate) {
  test::Listener listener;
  std::thread late([&] {
    // Long enough that the first attempts find nobody listening, so the wait has to try again.
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    listener.listen();
  });
  const bool found = waitPort("127.0.0.1", listener.port(), std::chrono::seconds(5));
  // The thread uses the listener by reference and must finish before it goes; destroying a thread
  // that was not joined ends the whole program.
  late.join();
  EXPECT_TRUE(found);
}

TEST(WaitPort, GivesUpAfterTheSpan) {
  test::Listener listener;  // port reserved, never listening
  EXPECT_FALSE(waitPort("127.0.0.1", listener.port(), std::chrono::milliseconds(700), std::chrono::milliseconds(100),
                        std::chrono::milliseconds(50)));
}

TEST(WaitPort, AnAlreadyListeningProgramCountsAtOnce) {
  test::Listener listener;
  listener.listen();
  EXPECT_TRUE(waitPort("127.0.0.1", listener.port(), std::chrono::seconds(2)));
}

// The watchdog's wait for the server's end, with a fake in PHP's place: it returns true once the
// server ends by itself, and false as soon as another thread stops a server that sleeps on; once
// stopped, every wait returns false at once. A wait that slept its span would take an hour here.
TEST(AppServerWait, EndsWithTheServerOrWhenAnotherThreadStopsIt) {
  using namespace std::chrono_literals;
  test::TempDir dir;
  const Layout layout = layoutOf(dir.path());
  ASSERT_TRUE(os::createDirs(layout.appDir));  // the server's working folder
  test::ScopedEnv env;
  env.set("KELM_FAKE_SCENARIOS", dir.file("scenarios"));
  const std::string php = test::installFake(dir.file("bin"), "php");
  for (const bool byItself : {true, false}) {
    SCOPED_TRACE(byItself ? "ends by itself" : "stopped");
    // The two minutes exceed the 30 seconds allowed below, so in the second round only a working
    // stop() can end the wait in time.
    test::writeScenario(dir.file("scenarios"), "php", {{"sleep_ms", byItself ? 200 : 120000}});
    auto server = AppServer::start(php, layout, newServerSecret());
    // Checked before the thread exists: a fatal failure returns at once and would destroy an
    // unjoined thread.
    ASSERT_TRUE(server) << server.error().message;
    std::thread stopper([&] {
      if (byItself) return;
      std::this_thread::sleep_for(100ms);
      server->stop();
    });
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(server->waitForEnd(1h), byItself);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 30s);
    stopper.join();
    // Asked after the join, when stop() has returned, so the answer cannot change under the check.
    EXPECT_EQ(server->endedByItself(), byItself);
    // In the first round the server has already ended and a wait has returned true; after stop()
    // it must still return false. In the second round this is a repeated stop, which must do no
    // harm.
    server->stop();
    EXPECT_FALSE(server->waitForEnd(1h));
  }
}

}  // namespace
}  // namespace kelm
