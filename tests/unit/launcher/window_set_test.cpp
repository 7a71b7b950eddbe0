// The launcher's windows, one per face, on hosts that share one loop as the real ones do on the
// window thread: closing or terminating any window ends a run of the loop.
#include "launcher/window_set.h"

#include <condition_variable>
#include <deque>
#include <stdexcept>
#include <thread>
#include <utility>

#include <gtest/gtest.h>

namespace kelm {
namespace {

using namespace std::chrono_literals;

// The window thread's one loop: tasks of every host, run in order by whoever runs the loop.
class Loop {
 public:
  void post(std::function<void()> task) {
    const std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
    woken_.notify_one();
  }
  void quit() { post({}); }
  void run() {
    for (;;) {
      std::unique_lock lock(mutex_);
      woken_.wait(lock, [this] { return !tasks_.empty(); });
      auto task = std::move(tasks_.front());
      tasks_.pop_front();
      lock.unlock();
      if (!task) return;  // a quit, as a queued quit message is
      task();
    }
  }

 private:
  std::mutex mutex_;
  std::condition_variable woken_;
  std::deque<std::function<void()>> tasks_;
};

class LoopHost final : public webhost::Host {
 public:
  LoopHost(Loop& loop, std::string shownFace) : face(std::move(shownFace)), loop_(loop) {}
  void setMessageHandler(webhost::MessageHandler) override {}
  void addBinding(std::string_view, std::string_view) override {}
  void navigate(std::string_view url) override { navigations.emplace_back(url); }
  std::intptr_t nativeHandle() const override { return 0; }
  void showMaximized() override {}
  void bringToFront() override { ++fronted; }
  bool isOpen() const override { return open_; }
  void run() override { loop_.run(); }
  bool dispatch(std::function<void()> task) override {
    const std::lock_guard lock(mutex_);
    if (!open_) return false;
    loop_.post(std::move(task));
    return true;
  }
  void terminate() override { loop_.quit(); }
  void resolve(std::string_view, std::string_view) override {}
  void destroy() override {
    const std::lock_guard lock(mutex_);
    open_ = false;
    ++destroyed;
  }
  // What the user's click on the close button does: the window is gone and the loop ends.
  void closeByUser() {
    {
      const std::lock_guard lock(mutex_);
      open_ = false;
    }
    loop_.quit();
  }

  const std::string face;
  int fronted = 0;
  int destroyed = 0;
  std::vector<std::string> navigations;

 private:
  Loop& loop_;
  std::mutex mutex_;
  bool open_ = true;
};

class WindowSetTest : public ::testing::Test {
 protected:
  // The first window opened for the face.
  LoopHost& host(std::string_view face) {
    for (const auto& opened : opened_) {
      if (opened->face == face) return *opened;
    }
    throw std::out_of_range("no window for " + std::string(face));
  }
  std::vector<std::string> openedFaces() const {
    std::vector<std::string> faces;
    for (const auto& opened : opened_) faces.push_back(opened->face);
    return faces;
  }

  Loop loop_;
  std::vector<std::shared_ptr<LoopHost>> opened_;
  bool refuse_ = false;
  std::function<void()> whileMaking_;  // what the loop runs while a window is being made
  WindowSet windows_{[this](std::string_view face) -> std::shared_ptr<webhost::Host> {
    if (refuse_) return nullptr;
    if (auto meanwhile = std::exchange(whileMaking_, nullptr)) meanwhile();
    opened_.push_back(std::make_shared<LoopHost>(loop_, std::string(face)));
    return opened_.back();
  }};
};

TEST_F(WindowSetTest, AFaceAskedForAgainComesToTheFrontAndAnotherGetsAWindowBeside) {
  ASSERT_TRUE(windows_.show("kiosk"));
  ASSERT_TRUE(windows_.show("studio"));
  ASSERT_TRUE(windows_.show("kiosk"));
  EXPECT_EQ(openedFaces(), (std::vector<std::string>{"kiosk", "studio"}));
  EXPECT_EQ(host("kiosk").fronted, 2);
  EXPECT_EQ(host("studio").fronted, 1);

  refuse_ = true;
  EXPECT_FALSE(windows_.show("web")) << "no window to be had";
  EXPECT_TRUE(windows_.show("studio")) << "an open window needs no new one";

  // A closed window is not brought back to the front: the face gets a new one.
  refuse_ = false;
  host("studio").closeByUser();
  ASSERT_TRUE(windows_.show("studio"));
  EXPECT_EQ(openedFaces(), (std::vector<std::string>{"kiosk", "studio", "studio"}));
  windows_.closeAll();
  windows_.run();
}

TEST_F(WindowSetTest, ARequestForAFaceWhoseWindowIsBeingMadeOpensNoSecondOne) {
  whileMaking_ = [this] { EXPECT_TRUE(windows_.show("studio")); };
  ASSERT_TRUE(windows_.show("studio"));
  EXPECT_EQ(openedFaces(), (std::vector<std::string>{"studio"}));
  whileMaking_ = [this] { EXPECT_TRUE(windows_.show("kiosk")); };
  ASSERT_TRUE(windows_.show("web"));
  EXPECT_EQ(openedFaces(), (std::vector<std::string>{"studio", "kiosk", "web"})) << "another face is made meanwhile";
  windows_.closeAll();
  windows_.run();
}

// Before the run the start may still end without a window: a request is not taken then (its sender
// asks again), while the run it is shown at once.
TEST_F(WindowSetTest, RequestsAreTakenOnlyWhileTheRunRuns) {
  EXPECT_FALSE(windows_.request("studio"));
  ASSERT_TRUE(windows_.show("kiosk"));
  EXPECT_FALSE(windows_.request("studio"));
  EXPECT_EQ(openedFaces(), (std::vector<std::string>{"kiosk"})) << "nothing is opened off the window thread";

  std::thread channel([this] {
    while (!windows_.request("studio")) std::this_thread::sleep_for(1ms);
    EXPECT_TRUE(windows_.request("web"));
    EXPECT_TRUE(windows_.request("studio"));
    EXPECT_TRUE(windows_.dispatch([this] { windows_.closeAll(); }));
  });
  windows_.run();
  channel.join();
  EXPECT_EQ(openedFaces(), (std::vector<std::string>{"kiosk", "studio", "web"}));
  EXPECT_EQ(host("studio").fronted, 2);
  for (const auto& opened : opened_) EXPECT_EQ(opened->destroyed, 1) << opened->face;
  EXPECT_FALSE(windows_.request("kiosk")) << "the run is over: the sender must not count on it";
}

TEST_F(WindowSetTest, TheRunGoesOnUntilTheLastWindowIsClosed) {
  ASSERT_TRUE(windows_.show("kiosk"));
  ASSERT_TRUE(windows_.show("studio"));
  windows_.dispatch([this] {
    host("kiosk").closeByUser();
    windows_.dispatch([this] {
      // The kiosk's window is gone; the studio's still has its pages reloaded and then goes too.
      std::vector<std::string> visited;
      windows_.forEach([&](webhost::Host& h, std::string_view face) {
        visited.emplace_back(face);
        h.navigate("reload");
      });
      EXPECT_EQ(visited, (std::vector<std::string>{"studio"}));
      host("studio").closeByUser();
    });
  });
  windows_.run();
  EXPECT_EQ(host("studio").navigations, (std::vector<std::string>{"reload"}));
  EXPECT_TRUE(host("kiosk").navigations.empty());
  EXPECT_EQ(host("kiosk").destroyed, 1);
  EXPECT_EQ(host("studio").destroyed, 1);
  EXPECT_FALSE(windows_.dispatch([] {})) << "no window left to run a task";
}

TEST_F(WindowSetTest, CloseAllFromAnotherThreadEndsTheRunWithEveryWindow) {
  ASSERT_TRUE(windows_.show("kiosk"));
  ASSERT_TRUE(windows_.show("web"));
  std::thread flag([this] {
    std::this_thread::sleep_for(20ms);
    windows_.closeAll();
    EXPECT_FALSE(windows_.request("studio")) << "no new window while all are closing";
  });
  windows_.run();
  flag.join();
  EXPECT_EQ(openedFaces(), (std::vector<std::string>{"kiosk", "web"}));
  for (const auto& opened : opened_) EXPECT_EQ(opened->destroyed, 1) << opened->face;
}

}  // namespace
}  // namespace kelm
