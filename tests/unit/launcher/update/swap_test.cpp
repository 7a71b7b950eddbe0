#include "launcher/update/swap.h"

#include <gtest/gtest.h>

#include "launcher/notices.h"
#include "os/fs.h"
#include "support/swap_folders.h"

namespace kelm {
namespace {

Layout windowsLayout(std::string_view installDir) {
  return layoutOf(installDir, "C:\\Users\\Ελένη\\AppData\\Local\\Tivara Kelm",
                  "C:\\Users\\Ελένη\\AppData\\Local\\Tivara Kelm", PathStyle::windows);
}

TEST(FinishScript, ExactBytesForSpacesGreekAndPercent) {
  const Layout layout = windowsLayout("D:\\Εφαρμογές\\100% Kelm");
  const std::string script = finishScript(layout.installDir, layout.exe);
  // The install folder as the script names it, its "%" doubled.
  const std::string dir = "D:\\Εφαρμογές\\100%% Kelm";
  const std::string expected =
      "@echo off\r\n"
      "chcp 65001 >nul\r\n"
      "ping 127.0.0.1 -n 4 >nul\r\n"
      "start \"\" /D \"" +
      dir + "\" \"" + dir +
      "\\TivaraKelm.exe\"\r\n"
      "rmdir /s /q \"%~dp0\"\r\n";
  EXPECT_EQ(script, expected);
}

TEST(FinishScript, EveryPercentSignIsDoubled) {
  const Layout layout = windowsLayout("C:\\%PATH%\\%%x");
  const std::string script = finishScript(layout.installDir, layout.exe);
  EXPECT_NE(script.find("\"C:\\%%PATH%%\\%%%%x\\TivaraKelm.exe\""), std::string::npos);
  EXPECT_EQ(script.find("\\%PATH%"), std::string::npos);
}

using PlaceExecutable = test::SwapFolders;

TEST_F(PlaceExecutable, TheNewExecutableTakesThePlaceWholeAndNothingIsLeftBeside) {
  const Layout layout = layoutOf(install.path());
  install.write("TivaraKelm.exe", "old");
  install.write("TivaraKelm.exe.old", "the one an earlier update replaced");
  temp.write("staged/TivaraKelm.exe.new", "new launcher");
  ASSERT_TRUE(placeExecutable(layout, temp.file("staged/TivaraKelm.exe.new")));
  EXPECT_EQ(install.read("TivaraKelm.exe"), "new launcher");
  EXPECT_FALSE(os::pathExists(install.file("TivaraKelm.exe.partial")));
  // Windows keeps the replaced file aside until it can go; the earlier side file is gone either way.
  if (os::pathExists(layout.exeSide)) {
    EXPECT_EQ(install.read("TivaraKelm.exe.old"), "old");
  }
  EXPECT_EQ(temp.read("staged/TivaraKelm.exe.new"), "new launcher") << "the source stays for a later try";
}

TEST_F(PlaceExecutable, TheSameExecutableInPlaceIsLeftAsItIs) {
  const Layout layout = layoutOf(install.path());
  install.write("TivaraKelm.exe", "new launcher");
  temp.write("staged/TivaraKelm.exe.new", "new launcher");
  ASSERT_TRUE(placeExecutable(layout, temp.file("staged/TivaraKelm.exe.new")));
  EXPECT_EQ(install.read("TivaraKelm.exe"), "new launcher");
  EXPECT_FALSE(os::pathExists(layout.exeSide)) << "nothing was renamed aside";
}

TEST_F(PlaceExecutable, AFailedCopyLeavesTheOldExecutableAndNoPartialFile) {
  const Layout layout = layoutOf(install.path());
  install.write("TivaraKelm.exe", "old");
  EXPECT_FALSE(placeExecutable(layout, temp.file("missing.exe")));
  EXPECT_EQ(install.read("TivaraKelm.exe"), "old");
  EXPECT_FALSE(os::pathExists(install.file("TivaraKelm.exe.partial")));
}

}  // namespace
}  // namespace kelm
