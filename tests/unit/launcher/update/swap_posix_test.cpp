// Scheduling for real writes the finish script and asks for cmd.exe, which a POSIX host does not
// have, so these run only there (under Wine, the real cmd.exe would run the script).
#include <gtest/gtest.h>

#include <ctime>

#include "base/rfc3339.h"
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

TEST_F(Schedule, DifferentPendingExecutableWritesLockScriptAndLog) {
  for (const char* oldLock : {"", "not a time", "2020-01-01T00:00:00Z"}) {
    SCOPED_TRACE(oldLock);
    install.write("TivaraKelm.exe", "old");
    install.write("TivaraKelm.exe.new", "new");
    if (*oldLock) install.write("runtime/exe-swap.lock", oldLock);
    const std::int64_t before = std::time(nullptr);
    EXPECT_TRUE(applyPendingExe(install.path()));
    const auto written = parseRfc3339(install.read("runtime/exe-swap.lock"));
    ASSERT_TRUE(written);
    EXPECT_GE(*written, before);
    EXPECT_LE(*written, std::time(nullptr));
    EXPECT_TRUE(install.read("runtime/exe-swap.lock").ends_with("Z"));
    EXPECT_EQ(temp.read(std::string(kFinishScriptName)), finishScript(swapPaths(install.path())));
    EXPECT_TRUE(log().ends_with(" pending exe swap\n")) << log();
    (void)os::removeAll(install.file("runtime"));
  }
}

TEST_F(Schedule, UnreadableExecutableNeverCountsAsEqual) {
  install.write("TivaraKelm.exe.new", "");
  EXPECT_TRUE(applyPendingExe(install.path()));  // no TivaraKelm.exe: its digest is empty
  EXPECT_TRUE(os::pathExists(install.file("TivaraKelm.exe.new")));
}

TEST_F(Schedule, UnwritableScriptIsLoggedAndNothingStarted) {
  (void)os::createDirs(temp.file(std::string(kFinishScriptName)));  // a folder where the file goes
  scheduleExeSwap(install.path());
  EXPECT_NE(log().find(" finish bat: "), std::string::npos) << log();
}

}  // namespace
}  // namespace kelm
