// The launcher's work across threads around the window: the exit-flag watcher ending the loop
// through dispatch, and page-function answers handed to the window thread while bindings change.
// A host whose dispatch is the real task queue stands in for the window; these tests are also the
// ones run under the thread sanitizer.
#include <atomic>
#include <condition_variable>
#include <map>
#include <thread>

#include <gtest/gtest.h>

#include "launcher/main_window.h"
#include "os/fs.h"
#include "support/temp_dir.h"
#include "webhost/bridge.h"
#include "webhost/task_queue.h"

namespace kelm {
namespace {

using webhost::Binding;
using webhost::Bridge;
using webhost::kAppOrigin;
using webhost::Outcome;

using namespace std::chrono_literals;

// The window thread is whichever thread calls run(); dispatched tasks run there, in order.
class QueueHost final : public webhost::Host {
 public:
  void setMessageHandler(webhost::MessageHandler) override {}
  void addBinding(std::string_view, std::string_view) override {}
  void navigate(std::string_view) override {}
  std::intptr_t nativeHandle() const override { return 0; }
  void showMaximized() override {}
  void bringToFront() override {}
  bool isOpen() const override { return true; }
  void run() override {
    std::unique_lock lock(mutex_);
    windowThread_ = std::this_thread::get_id();
    while (!ended_) {
      woken_.wait(lock, [this] { return wake_ || ended_; });
      wake_ = false;
      lock.unlock();
      queue_.runPending();
      lock.lock();
    }
  }
  bool dispatch(std::function<void()> task) override {
    if (!queue_.push(std::move(task))) return false;
    const std::lock_guard lock(mutex_);
    wake_ = true;
    woken_.notify_one();
    return true;
  }
  void terminate() override {
    const std::lock_guard lock(mutex_);
    terminatedOnWindowThread_ = std::this_thread::get_id() == windowThread_;
    ended_ = true;
    woken_.notify_one();
  }
  void resolve(std::string_view id, std::string_view answerJson) override {
    resolved.emplace_back(id, answerJson);  // window thread only
  }
  void destroy() override { queue_.close(); }

  bool terminatedOnWindowThread() {
    const std::lock_guard lock(mutex_);
    return terminatedOnWindowThread_;
  }

  std::vector<std::pair<std::string, std::string>> resolved;

 private:
  webhost::TaskQueue queue_;
  std::mutex mutex_;
  std::condition_variable woken_;
  std::thread::id windowThread_;
  bool wake_ = false;
  bool ended_ = false;
  bool terminatedOnWindowThread_ = false;
};

// What the launcher does with the flag: the loop ends through the window thread.
std::function<void()> endLoop(const std::shared_ptr<QueueHost>& host) {
  return [host] { host->dispatch([host] { host->terminate(); }); };
}

TEST(ExitFlagWatcher, AFlagCreatedWhileTheLoopRunsEndsItOnTheWindowThread) {
  test::TempDir dir;
  const std::string flag = dir.file("exit.flag");
  auto host = std::make_shared<QueueHost>();
  startExitFlagWatcher(flag, endLoop(host), 5ms);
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

// The folder watch wakes the watcher: with a poll of an hour the flag still ends the loop. Should
// the watch miss it, a guard ends the loop from its own thread after a while, which fails the test.
TEST(ExitFlagWatcher, TheFolderWatchWakesItLongBeforeThePoll) {
  for (const bool renamedIn : {false, true}) {
    test::TempDir dir;
    auto host = std::make_shared<QueueHost>();
    startExitFlagWatcher(dir.file("exit.flag"), endLoop(host), 1h);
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
    std::jthread guard([&](std::stop_token stop) {
      std::mutex m;
      std::condition_variable_any cv;
      std::unique_lock lock(m);
      if (!cv.wait_for(lock, stop, 20s, [] { return false; })) {
        if (!stop.stop_requested()) host->terminate();
      }
    });
    host->run();
    guard.request_stop();
    app.join();
    EXPECT_TRUE(host->terminatedOnWindowThread()) << "renamed " << renamedIn;
    EXPECT_FALSE(os::pathExists(dir.file("exit.flag")));
    host->destroy();
  }
}

TEST(ExitFlagWatcher, AFolderAsFlagAlsoEndsTheLoop) {
  test::TempDir dir;
  ASSERT_TRUE(os::createDirs(dir.file("exit.flag/inner")));
  auto host = std::make_shared<QueueHost>();
  startExitFlagWatcher(dir.file("exit.flag"), endLoop(host), 5ms);
  host->run();
  EXPECT_FALSE(os::pathExists(dir.file("exit.flag")));
  host->destroy();
}

// Requests served on several threads, their answers dispatched to the window thread, while another
// thread binds the functions again and again: every answer arrives, each thread's in the order it
// served them, and each from a handler that was bound at the time.
TEST(BridgeAcrossThreads, AnswersKeepEachThreadsOrderWhileBindingsChange) {
  auto host = std::make_shared<QueueHost>();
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
