#include "launcher/update/swap.h"

#include <gtest/gtest.h>

#include "launcher/notices.h"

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
  // In a batch file %PATH% would be expanded, while %% stands for one literal sign, so the two
  // signs of %%x become four.
  EXPECT_NE(script.find("\"C:\\%%PATH%%\\%%%%x\\TivaraKelm.exe\""), std::string::npos);
  EXPECT_EQ(script.find("\\%PATH%"), std::string::npos);
}

}  // namespace
}  // namespace kelm
