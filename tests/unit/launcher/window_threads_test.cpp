// The launcher's work across threads around the window: the exit-flag watcher ending the loop
// through dispatch, and page-function answers handed to the window thread while bindings change.
// A fake host whose dispatch is the real task queue stands in for the window; these tests are also
// the ones run under the thread sanitizer.
#include <atomic>
#include <condition_variable>
#include <map>
#include <thread>

#include <gtest/gtest.h>

#include "launcher/main_window.h"
#include "os/fs.h"
#include "support/fake_host.h"
#include "support/temp_dir.h"
#include "webhost/app_address.h"
#include "webhost/bridge.h"

namespace kelm {
namespace {

using test::FakeHost;
using webhost::Binding;
using webhost::Bridge;
using webhost::kAppOrigin;
using webhost::Outcome;

using namespace std::chrono_literals;

// What the launcher does with the flag: the loop ends through the window thread.
std::function<void()> endLoop(const std::shared_ptr<FakeHost>& host) {
  return [host] { host->dispatch([host] { host->terminate(); }); };
}

TEST(ExitFlagWatcher, AFlagCreatedWhileTheLoopRunsEndsItOnTheWindowThread) {
  test::TempDir dir;
  const std::string flag = dir.file("exit.flag");
  auto host = std::make_shared<FakeHost>();
  const ExitFlagWatcher watcher(flag, endLoop(host), 5ms);
  std::thread app([&] {
    std::this_thread::sleep_for(30ms);
    dir.write("exit.flag", "");
  });
  host->run();
  app.join();
  EXPECT_TRUE(host->terminatedOnWindowThread());
  EXPECT_FALSE(os::pathExists(flag)) << "the flag is removed";
  host->destroy();
}

// Ends the loop from its own thread after 20 s, which a test then sees as a loop not ended on the
// window thread; letting it go calls that off. (A plain condition variable: no stop token, whose
// callbacks the MinGW build cannot always wake.)
class LoopGuard {
 public:
  explicit LoopGuard(const std::shared_ptr<FakeHost>& host)
      : thread_([this, host] {
          std::unique_lock lock(mutex_);
          if (!woken_.wait_for(lock, 20s, [this] { return ended_; })) host->terminate();
        }) {}
  ~LoopGuard() {
    {
      const std::lock_guard lock(mutex_);
      ended_ = true;
    }
    woken_.notify_all();
    thread_.join();
  }
  LoopGuard(const LoopGuard&) = delete;
  LoopGuard& operator=(const LoopGuard&) = delete;

 private:
  std::mutex mutex_;
  std::condition_variable woken_;
  bool ended_ = false;
  std::thread thread_;
};

// The folder watch wakes the watcher: with a poll of an hour the flag still ends the loop. Should
// the watch miss it, the guard ends the loop after a while, which fails the test.
TEST(ExitFlagWatcher, TheFolderWatchWakesItLongBeforeThePoll) {
  for (const bool renamedIn : {false, true}) {
    test::TempDir dir;
    auto host = std::make_shared<FakeHost>();
    const ExitFlagWatcher watcher(dir.file("exit.flag"), endLoop(host), 1h);
    std::thread app([&] {
      std::this_thread::sleep_for(50ms);
      // An application may write the flag under another name and rename it into place.
      if (renamedIn) {
        dir.write("exit.flag.tmp", "");
        ASSERT_TRUE(os::renamePath(dir.file("exit.flag.tmp"), dir.file("exit.flag")));
      } else {
        dir.write("exit.flag", "");
      }
    });
    {
      const LoopGuard guard(host);
      host->run();
    }
    app.join();
    EXPECT_TRUE(host->terminatedOnWindowThread()) << "renamed " << renamedIn;
    EXPECT_FALSE(os::pathExists(dir.file("exit.flag")));
    host->destroy();
  }
}

// The flag's folder removed and made again while the watcher sleeps on its watch: the watch is
// lost with the folder, and the watcher goes on looking every poll, so a flag in the new folder
// still ends the loop.
TEST(ExitFlagWatcher, AWatchLostWithItsFolderGivesWayToLooking) {
  test::TempDir dir;
  dir.write("data/kelm.sqlite", "");
  auto host = std::make_shared<FakeHost>();
  const ExitFlagWatcher watcher(dir.file("data/exit.flag"), endLoop(host), 5ms);
  std::thread app([&] {
    std::this_thread::sleep_for(50ms);
    ASSERT_TRUE(os::removeAll(dir.file("data")));
    std::this_thread::sleep_for(50ms);
    dir.write("data/exit.flag", "");
  });
  {
    const LoopGuard guard(host);
    host->run();
  }
  app.join();
  EXPECT_TRUE(host->terminatedOnWindowThread());
  host->destroy();
}

TEST(ExitFlagWatcher, AFolderAsFlagAlsoEndsTheLoop) {
  test::TempDir dir;
  ASSERT_TRUE(os::createDirs(dir.file("exit.flag/inner")));
  auto host = std::make_shared<FakeHost>();
  const ExitFlagWatcher watcher(dir.file("exit.flag"), endLoop(host), 5ms);
  host->run();
  EXPECT_FALSE(os::pathExists(dir.file("exit.flag")));
  host->destroy();
}

// The run ends without a flag (the last window closed): letting the watcher go ends its wait at
// once, on the folder watch and on the poll alike (a folder that cannot be watched), and it acts
// on nothing after that. A watcher that waited for its poll would take a minute here.
TEST(ExitFlagWatcher, LettingItGoEndsItsWaitAtOnce) {
  for (const bool watched : {true, false}) {
    SCOPED_TRACE(watched ? "watched folder" : "no folder to watch");
    test::TempDir dir;
    const std::string flag = dir.file(watched ? "exit.flag" : "missing/exit.flag");
    std::atomic<bool> called{false};
    const auto onFlag = [&called] { called = true; };
    const auto started = std::chrono::steady_clock::now();
    {
      const ExitFlagWatcher watcher(flag, onFlag, 60s);
      std::this_thread::sleep_for(50ms);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - started, 30s);
    dir.write(watched ? "exit.flag" : "missing/exit.flag", "");
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(called);
    EXPECT_TRUE(os::pathExists(flag)) << "a flag after the end is the next start's to remove";
  }
}

// Requests served on several threads, their answers dispatched to the window thread, while another
// thread binds the functions again and again: every answer arrives, each thread's in the order it
// served them, and each from a handler that was bound at the time.
TEST(BridgeAcrossThreads, AnswersKeepEachThreadsOrderWhileBindingsChange) {
  auto host = std::make_shared<FakeHost>();
  Bridge bridge;
  const auto echo = [](std::string tag) {
    return Binding{1, [tag](const std::vector<std::string>& args) { return Outcome{nlohmann::json(tag + args[0]), {}}; }};
  };
  bridge.bind("echo", echo("a:"));

  constexpr int kThreads = 3;
  constexpr int kRequests = 300;
  std::atomic<int> done{0};
  std::atomic<bool> stop{false};
  std::thread rebinder([&] {
    for (int n = 0; !stop; ++n) bridge.bind("echo", echo(n % 2 == 0 ? "b:" : "a:"));
  });
  std::vector<std::thread> pages;
  for (int t = 0; t < kThreads; ++t) {
    pages.emplace_back([&, t] {
      for (int i = 0; i < kRequests; ++i) {
        const std::string request = R"({"secret":")" + bridge.secret() + R"(","id":")" + std::to_string(t) + "-" +
                                    std::to_string(i) + R"(","name":"echo","args":[")" + std::to_string(i) + R"("]})";
        auto answer = bridge.serve(kAppOrigin, request);
        if (!answer) {
          ADD_FAILURE() << "no answer to " << request;
          continue;
        }
        host->dispatch([&host = *host, answer = std::move(*answer)] { host.resolve(answer.id, answer.answer); });
      }
      if (++done == kThreads) host->dispatch([&host = *host] { host.terminate(); });
    });
  }
  host->run();
  for (auto& page : pages) page.join();
  stop = true;
  rebinder.join();

  std::map<std::string, int> next;
  ASSERT_EQ(host->resolved.size(), static_cast<std::size_t>(kThreads * kRequests));
  for (const auto& [id, answer] : host->resolved) {
    const std::string thread = id.substr(0, id.find('-'));
    const int i = next[thread]++;
    EXPECT_EQ(id, thread + "-" + std::to_string(i));
    EXPECT_TRUE(answer == R"({"result":"a:)" + std::to_string(i) + R"("})" ||
                answer == R"({"result":"b:)" + std::to_string(i) + R"("})")
        << answer;
  }
  host->destroy();
}

}  // namespace
}  // namespace kelm
