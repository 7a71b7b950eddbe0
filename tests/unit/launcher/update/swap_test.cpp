#include "launcher/update/swap.h"

#include <gtest/gtest.h>

#include "base/rfc3339.h"
#include "launcher/notices.h"
#include "os/fs.h"
#include "support/swap_folders.h"

namespace kelm {
namespace {

TEST(SwapPaths, AllDerivedFromTheInstallFolder) {
  const SwapPaths paths = swapPaths("C:\\Programme\\Tivara Kelm\\", PathStyle::windows);
  EXPECT_EQ(paths.installDir, "C:\\Programme\\Tivara Kelm");
  EXPECT_EQ(paths.exe, "C:\\Programme\\Tivara Kelm\\TivaraKelm.exe");
  EXPECT_EQ(paths.pendingExe, "C:\\Programme\\Tivara Kelm\\TivaraKelm.exe.new");
  EXPECT_EQ(paths.partialExe, "C:\\Programme\\Tivara Kelm\\TivaraKelm.exe.partial");
  EXPECT_EQ(paths.runtimeDir, "C:\\Programme\\Tivara Kelm\\runtime");
  EXPECT_EQ(paths.marker, "C:\\Programme\\Tivara Kelm\\runtime\\just-updated");
  EXPECT_EQ(paths.lock, "C:\\Programme\\Tivara Kelm\\runtime\\exe-swap.lock");
}

TEST(FinishScript, ExactBytesForSpacesGreekAndPercent) {
  const std::string script = finishScript(swapPaths("D:\\Εφαρμογές\\100% Kelm", PathStyle::windows));
  // <dir> stands for the install folder as the script names it, its "%" doubled.
  const std::string dir = "D:\\Εφαρμογές\\100%% Kelm";
  std::string expected =
      "@echo off\r\n"
      "chcp 65001 >nul\r\n"
      "ping 127.0.0.1 -n 4 >nul\r\n"
      "set n=0\r\n"
      ":retry\r\n"
      "if not exist \"<dir>\\TivaraKelm.exe.new\" goto launch\r\n"
      "copy /y \"<dir>\\TivaraKelm.exe.new\" \"<dir>\\TivaraKelm.exe.partial\" >nul\r\n"
      "if errorlevel 1 goto again\r\n"
      "move /y \"<dir>\\TivaraKelm.exe.partial\" \"<dir>\\TivaraKelm.exe\" >nul\r\n"
      "if errorlevel 1 goto again\r\n"
      "del /f /q \"<dir>\\TivaraKelm.exe.new\" >nul 2>&1\r\n"
      "goto launch\r\n"
      ":again\r\n"
      "set /a n+=1\r\n"
      "if %n% geq 12 goto giveup\r\n"
      "ping 127.0.0.1 -n 3 >nul\r\n"
      "goto retry\r\n"
      ":giveup\r\n"
      "del /f /q \"<dir>\\TivaraKelm.exe.partial\" >nul 2>&1\r\n"
      ":launch\r\n"
      "mkdir \"<dir>\\runtime\" >nul 2>&1\r\n"
      "echo 1> \"<dir>\\runtime\\just-updated\"\r\n"
      "start \"\" /D \"<dir>\" \"<dir>\\TivaraKelm.exe\"\r\n"
      "del \"%~f0\"\r\n";
  for (auto at = expected.find("<dir>"); at != std::string::npos; at = expected.find("<dir>", at + dir.size())) {
    expected.replace(at, 5, dir);
  }
  EXPECT_EQ(script, expected);
}

TEST(FinishScript, EveryPercentSignIsDoubled) {
  const std::string script = finishScript(swapPaths("C:\\%PATH%\\%%x", PathStyle::windows));
  EXPECT_NE(script.find("\"C:\\%%PATH%%\\%%%%x\\TivaraKelm.exe\""), std::string::npos);
  EXPECT_EQ(script.find("\\%PATH%"), std::string::npos);
}

TEST(RecentSwapTry, WithinTheSpanOrInTheFuture) {
  constexpr std::int64_t now = 1786697924;  // 2026-08-14T08:58:44Z
  std::string padded = formatRfc3339Utc(now - 119);  // built by parts: a string sum trips a false -Wrestrict
  padded.insert(0, 1, ' ');
  padded.append("\r\n");
  struct Case {
    std::string lock;
    bool recent;
  } cases[] = {
      {formatRfc3339Utc(now - 30), true},
      {padded, true},
      {formatRfc3339Utc(now - 120), false},
      {formatRfc3339Utc(now - 3600), false},
      {formatRfc3339Utc(now + 600), true},  // a future time counts as recent
      {"2026-08-14T10:58:14+02:00", true},  // 30 s old, written with an offset
      {"2026-08-14T08:58:13.75Z", true},
      {"not a time", false},
      {"", false},
      {"1786697924", false},
  };
  for (const auto& c : cases) EXPECT_EQ(recentSwapTry(c.lock, now), c.recent) << c.lock;
}

using PendingExe = test::SwapFolders;

TEST_F(PendingExe, NothingPendingNothingDone) {
  install.write("TivaraKelm.exe", "old");
  EXPECT_FALSE(applyPendingExe(install.path()));
  EXPECT_FALSE(os::pathExists(install.file("runtime")));
}

TEST_F(PendingExe, IdenticalPendingExecutableIsDeleted) {
  install.write("TivaraKelm.exe", "same bytes");
  install.write("TivaraKelm.exe.new", "same bytes");
  EXPECT_FALSE(applyPendingExe(install.path()));
  EXPECT_FALSE(os::pathExists(install.file("TivaraKelm.exe.new")));
  EXPECT_FALSE(os::pathExists(install.file("runtime/exe-swap.lock")));
}

TEST_F(PendingExe, RecentTryIsSkippedAndLogged) {
  install.write("TivaraKelm.exe", "old");
  install.write("TivaraKelm.exe.new", "new");
  const std::string lock = formatRfc3339Utc(std::time(nullptr) - 30);
  install.write("runtime/exe-swap.lock", lock);
  EXPECT_FALSE(applyPendingExe(install.path()));
  EXPECT_TRUE(log().ends_with(" pending exe swap skipped (recent try)\n")) << log();
  EXPECT_EQ(install.read("runtime/exe-swap.lock"), lock);
  EXPECT_EQ(install.read("TivaraKelm.exe.new"), "new");
  EXPECT_FALSE(os::pathExists(temp.file(std::string(kFinishScriptName))));
}

}  // namespace
}  // namespace kelm
