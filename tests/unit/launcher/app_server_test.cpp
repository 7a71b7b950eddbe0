#include "launcher/app_server.h"

#include <gtest/gtest.h>

#include <thread>

#include "base/path.h"
#include "support/listener.h"

namespace kelm {
namespace {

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
  for (const auto& c : cases) EXPECT_EQ(serverEnvironment(c.inherited, "D", {"KELM_WINDOW_SECRET=s"}), c.expected);
}

TEST(WaitPort, FindsAServerThatListensLate) {
  test::Listener listener;
  std::thread late([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    listener.listen();
  });
  const bool found = waitPort("127.0.0.1", listener.port(), std::chrono::seconds(5));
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

}  // namespace
}  // namespace kelm
