#include "os/progress.h"

#include <gtest/gtest.h>

#include "os_test_support.h"

namespace kelm::os {
namespace {

using nlohmann::json;

// zenity --progress stands in for the window; a fake zenity records its arguments and everything
// it was fed, once its input has ended.
class ProgressPosix : public ::testing::Test {
 protected:
  void SetUp() override {
    test::installFake(tmp_.file("bin"), "zenity");
    env_.set("PATH", tmp_.file("bin"));
    env_.set("KELM_FAKE_LOG", log());
    env_.set("KELM_FAKE_SCENARIOS", tmp_.file("scenarios"));
  }
  std::string log() const { return tmp_.file("log.jsonl"); }
  void scenario(const json& s) const { test::writeScenario(tmp_.file("scenarios"), "zenity", s); }

  test::TempDir tmp_;
  test::ScopedEnv env_;
};

TEST_F(ProgressPosix, FeedsBarAndTextLinesAndIsGoneWhenDestroyed) {
  for (bool sized : {true, false}) {
    std::filesystem::remove(os::fsPath(log()));
    scenario({{"read_stdin", true}});
    {
      auto window = ProgressWindow::open("Tivara Kelm", "Κατεβαίνει\n0,0 MB", sized);
      ASSERT_TRUE(window);
      window->update(37, "Κατεβαίνει η PHP…\n12,3 από 33,0 MB (37%)");
      window->update(100, "τέλος\r\n");
    }
    // The fake logs only at the end of its input: the log is there as soon as the window is gone.
    const auto runs = test::readFakeLog(log());
    ASSERT_EQ(runs.size(), 1u) << "sized " << sized;
    json argv =
        json::array({"--progress", "--title=Tivara Kelm", "--text=Κατεβαίνει\n0,0 MB", "--no-cancel", "--auto-close"});
    if (!sized) argv.push_back("--pulsate");
    EXPECT_EQ(runs[0]["argv"], argv);
    const std::string bars[2] = {sized ? "37\n" : "", sized ? "100\n" : ""};
    EXPECT_EQ(runs[0]["stdin"], bars[0] + "#Κατεβαίνει η PHP…\\n12,3 από 33,0 MB (37%)\n" + bars[1] + "#τέλος\\n\n");
  }
}

TEST_F(ProgressPosix, AZenityThatEndsOrLingersNeverHoldsUpTheTransfer) {
  struct Case {
    const char* what;
    json scenario;
  } cases[] = {
      // Writing to a reader that has gone is a failure, never a signal that ends us.
      {"ended at once", {{"exit", 0}}},
      // Still there after its input ended: ended by us.
      {"lingers", {{"read_stdin", true}, {"sleep_ms", 60000}}},
  };
  for (const auto& c : cases) {
    scenario(c.scenario);
    auto window = ProgressWindow::open("Tivara Kelm", "x", true);
    ASSERT_TRUE(window) << c.what;
    for (int i = 0; i <= 100; ++i) window->update(i, std::string(2000, 'x'));
    window.reset();  // returns; a lingering zenity is killed
  }
}

TEST_F(ProgressPosix, NoZenityNoWindow) {
  env_.set("PATH", tmp_.file("empty"));
  EXPECT_FALSE(ProgressWindow::open("Tivara Kelm", "x", true));
}

}  // namespace
}  // namespace kelm::os
