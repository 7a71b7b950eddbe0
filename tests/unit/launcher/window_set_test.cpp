// The launcher's windows, one per face, on hosts that share one loop as the real ones do on the
// window thread: closing or terminating any window ends a run of the loop.
#include "launcher/window_set.h"

#include <stdexcept>
#include <thread>
#include <utility>

#include <gtest/gtest.h>

#include "support/fake_host.h"

namespace kelm {
namespace {

using namespace std::chrono_literals;

class WindowSetTest : public ::testing::Test {
 protected:
  // The first window opened for the face.
  test::FakeHost& host(std::string_view face) {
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

  std::shared_ptr<test::FakeLoop> loop_ = std::make_shared<test::FakeLoop>();
  std::vector<std::shared_ptr<test::FakeHost>> opened_;
  bool refuse_ = false;
  std::function<void()> whileMaking_;  // what the loop runs while a window is being made
  std::vector<std::string> shownFaces_;
  WindowSet windows_{[this](Face face) -> std::shared_ptr<webhost::Host> {
                       if (refuse_) return nullptr;
                       if (auto meanwhile = std::exchange(whileMaking_, nullptr)) meanwhile();
                       opened_.push_back(std::make_shared<test::FakeHost>(loop_, std::string(faceWord(face))));
                       return opened_.back();
                     },
                     [this](webhost::Host& host, Face face) {
                       EXPECT_EQ(&host, opened_.back().get())
                           << "shown in the window made last, for " << faceWord(face);
                       shownFaces_.emplace_back(faceWord(face));
                     }};
};

TEST_F(WindowSetTest, AFaceAskedForAgainComesToTheFrontAndAnotherGetsAWindowBeside) {
  ASSERT_TRUE(windows_.show(Face::kiosk));
  ASSERT_TRUE(windows_.show(Face::studio));
  ASSERT_TRUE(windows_.show(Face::kiosk));
  EXPECT_EQ(openedFaces(), (std::vector<std::string>{"kiosk", "studio"}));
  EXPECT_EQ(host("kiosk").fronted, 2);
  EXPECT_EQ(host("studio").fronted, 1);

  refuse_ = true;
  EXPECT_FALSE(windows_.show(Face::web)) << "no window to be had";
  EXPECT_TRUE(windows_.show(Face::studio)) << "an open window needs no new one";

  // A closed window is not brought back to the front: the face gets a new one.
  refuse_ = false;
  host("studio").closeByUser();
  ASSERT_TRUE(windows_.show(Face::studio));
  EXPECT_EQ(openedFaces(), (std::vector<std::string>{"kiosk", "studio", "studio"}));
  windows_.closeAll();
  windows_.run();
}

// The start makes the face's window while the server starts: its show() then takes that window
// instead of making another, and a window made ahead but never shown (a start that cannot go on)
// is destroyed, never shown.
TEST_F(WindowSetTest, AWindowMadeAheadIsTheOneShownOrIsDestroyedUnseen) {
  windows_.prepare(Face::kiosk);
  EXPECT_EQ(openedFaces(), (std::vector<std::string>{"kiosk"}));
  EXPECT_TRUE(shownFaces_.empty()) << "hidden until shown";
  ASSERT_TRUE(windows_.show(Face::kiosk));
  windows_.dropPrepared();
  EXPECT_EQ(openedFaces(), (std::vector<std::string>{"kiosk"})) << "no second window";
  EXPECT_EQ(shownFaces_, (std::vector<std::string>{"kiosk"}));
  EXPECT_EQ(host("kiosk").destroyed, 0) << "a window shown is not the one dropped";

  windows_.prepare(Face::studio);
  windows_.dropPrepared();
  EXPECT_EQ(host("studio").destroyed, 1);
  EXPECT_EQ(shownFaces_, (std::vector<std::string>{"kiosk"}));
  ASSERT_TRUE(windows_.show(Face::studio));
  EXPECT_EQ(openedFaces(), (std::vector<std::string>{"kiosk", "studio", "studio"})) << "a new one after the drop";

  refuse_ = true;
  windows_.prepare(Face::web);  // no window to be had: show() tries again
  refuse_ = false;
  ASSERT_TRUE(windows_.show(Face::web));
  EXPECT_EQ(shownFaces_, (std::vector<std::string>{"kiosk", "studio", "web"}));
  windows_.closeAll();
  windows_.run();
}

TEST_F(WindowSetTest, ARequestForAFaceWhoseWindowIsBeingMadeOpensNoSecondOne) {
  whileMaking_ = [this] { EXPECT_TRUE(windows_.show(Face::studio)); };
  ASSERT_TRUE(windows_.show(Face::studio));
  EXPECT_EQ(openedFaces(), (std::vector<std::string>{"studio"}));
  whileMaking_ = [this] { EXPECT_TRUE(windows_.show(Face::kiosk)); };
  ASSERT_TRUE(windows_.show(Face::web));
  EXPECT_EQ(openedFaces(), (std::vector<std::string>{"studio", "kiosk", "web"})) << "another face is made meanwhile";
  windows_.closeAll();
  windows_.run();
}

// Before the run the start may still end without a window: a request is not taken then (its sender
// asks again), while the run it is shown at once.
TEST_F(WindowSetTest, RequestsAreTakenOnlyWhileTheRunRuns) {
  EXPECT_FALSE(windows_.request(Face::studio));
  ASSERT_TRUE(windows_.show(Face::kiosk));
  EXPECT_FALSE(windows_.request(Face::studio));
  EXPECT_EQ(openedFaces(), (std::vector<std::string>{"kiosk"})) << "nothing is opened off the window thread";

  std::thread channel([this] {
    while (!windows_.request(Face::studio)) std::this_thread::sleep_for(1ms);
    EXPECT_TRUE(windows_.request(Face::web));
    EXPECT_TRUE(windows_.request(Face::studio));
    EXPECT_TRUE(windows_.dispatch([this] { windows_.closeAll(); }));
  });
  windows_.run();
  channel.join();
  EXPECT_EQ(openedFaces(), (std::vector<std::string>{"kiosk", "studio", "web"}));
  EXPECT_EQ(host("studio").fronted, 2);
  for (const auto& opened : opened_) EXPECT_EQ(opened->destroyed, 1) << opened->face;
  EXPECT_FALSE(windows_.request(Face::kiosk)) << "the run is over: the sender must not count on it";
}

TEST_F(WindowSetTest, TheRunGoesOnUntilTheLastWindowIsClosed) {
  ASSERT_TRUE(windows_.show(Face::kiosk));
  ASSERT_TRUE(windows_.show(Face::studio));
  windows_.dispatch([this] {
    host("kiosk").closeByUser();
    windows_.dispatch([this] {
      // The kiosk's window is gone; the studio's still has its pages reloaded and then goes too.
      std::vector<std::string> visited;
      windows_.forEach([&](webhost::Host& h, Face face) {
        visited.emplace_back(faceWord(face));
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
  ASSERT_TRUE(windows_.show(Face::kiosk));
  ASSERT_TRUE(windows_.show(Face::web));
  std::thread flag([this] {
    std::this_thread::sleep_for(20ms);
    windows_.closeAll();
    EXPECT_FALSE(windows_.request(Face::studio)) << "no new window while all are closing";
  });
  windows_.run();
  flag.join();
  EXPECT_EQ(openedFaces(), (std::vector<std::string>{"kiosk", "web"}));
  for (const auto& opened : opened_) EXPECT_EQ(opened->destroyed, 1) << opened->face;
}

}  // namespace
}  // namespace kelm
