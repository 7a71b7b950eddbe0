/*
 * Checks how showMessageBox turns a style into zenity's arguments and its exit status into a
 * button. Each case first writes the status the fake has to exit with, then makes the call and
 * reads the logged arguments.
 */
#include "os/dialog.h"

#include <gtest/gtest.h>

#include "os_test_support.h"

namespace kelm::os {
namespace {

using nlohmann::json;

// zenity stands in for the message box; the person at it is a fake zenity that exits as told.
TEST(DialogPosix, ZenityKindAndExitStatusGiveTheButton) {
  test::TempDir tmp;
  const std::string log = tmp.file("log.jsonl");
  const std::string scenarios = tmp.file("scenarios");
  test::installFake(tmp.file("bin"), "zenity");
  test::ScopedEnv env;
  // Only the fake's folder is searched, so a zenity installed on the host is not started.
  env.set("PATH", tmp.file("bin"));
  env.set("KELM_FAKE_LOG", log);
  env.set("KELM_FAKE_SCENARIOS", scenarios);

  // Line break, markup, entity and backslash must all reach zenity unchanged.
  const std::string text = "Γραμμή 1\nΓραμμή 2 <b>&amp; C:\\new";
  const struct {
    unsigned style;
    int exit;
    int button;
    const char* kind;
  } cases[] = {
      {kBoxYesNo | kIconInformation, 0, kIdYes, "--question"},
      {kBoxYesNo | kIconInformation, 1, kIdNo, "--question"},
      {kBoxYesNo | kIconInformation, 5, 0, "--question"},
      {kBoxYesNo | kIconQuestion, 0, kIdYes, "--question"},
      {kBoxOk | kIconError, 0, kIdOk, "--error"},
      {kBoxOk | kIconError, 1, kIdOk, "--error"},
      {kBoxOk | kIconError, 255, 0, "--error"},
      {kBoxOk | kIconInformation, 0, kIdOk, "--info"},
  };
  for (const auto& c : cases) {
    test::writeScenario(scenarios, "zenity", {{"exit", c.exit}});
    // Status 1 is No in a yes/no box but OK in a box with one button; 5 and 255 give 0, no button.
    EXPECT_EQ(showMessageBox(text, "Tivara Kelm", c.style), c.button) << c.style << " exit " << c.exit;
    const auto runs = test::readFakeLog(log);
    ASSERT_FALSE(runs.empty());
    EXPECT_EQ(runs.back()["argv"], json::array({c.kind, "--title=Tivara Kelm", "--text=" + text, "--no-markup"}));
  }

  // This folder was never created, so the search finds no program.
  env.set("PATH", tmp.file("empty"));
  EXPECT_EQ(showMessageBox(text, "Tivara Kelm", kBoxYesNo | kIconInformation), 0) << "no zenity";
}

}  // namespace
}  // namespace kelm::os
