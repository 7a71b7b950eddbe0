// Scheduling for real writes the finish script and asks for cmd.exe, which a POSIX host does not
// have, so these run only there (under Wine, the real cmd.exe would run the script).
#include <gtest/gtest.h>

#include "launcher/update/swap.h"
#include "os/fs.h"
#include "support/swap_folders.h"

namespace kelm {
namespace {

// No cmd.exe on the search path: the script is written but nothing is started.
class Schedule : public test::SwapFolders {
 protected:
  void SetUp() override {
    SwapFolders::SetUp();
    env.set("PATH", temp.path());
  }
};

TEST_F(Schedule, TheScriptIsWrittenIntoANewFolderInTheTemporaryFolder) {
  const Layout layout = layoutOf(install.path());
  temp.write(std::string(kFinishScriptName), "planted");
  scheduleRelaunch(layout.installDir, layout.exe);
  const auto entries = os::listFolder(temp.path());
  ASSERT_TRUE(entries);
  ASSERT_EQ(entries->size(), 2u);
  const std::string folder = (*entries)[0] == kFinishScriptName ? (*entries)[1] : (*entries)[0];
  EXPECT_EQ(temp.read(folder + "/" + std::string(kFinishScriptName)), finishScript(layout.installDir, layout.exe));
  EXPECT_EQ(temp.read(std::string(kFinishScriptName)), "planted");
  EXPECT_EQ(log(), "");
}

TEST_F(Schedule, UnwritableScriptIsLoggedAndNothingStarted) {
  env.setTempFolder(temp.file("gone"));
  scheduleRelaunch(install.path(), layoutOf(install.path()).exe);
  EXPECT_NE(log().find(" finish bat: "), std::string::npos) << log();
}

}  // namespace
}  // namespace kelm
