#include "base/product.h"

#include <gtest/gtest.h>

namespace kelm {
namespace {

TEST(ProductPlaces, StartMenuAndDesktopFolders) {
  struct Case {
    std::string base;
    PathStyle style;
    std::string startMenu;
    std::string desktop;
  } cases[] = {
      {"C:\\Users\\Ελένη\\AppData\\Roaming", PathStyle::windows,
       "C:\\Users\\Ελένη\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\Tivara Kelm",
       "C:\\Users\\Ελένη\\AppData\\Roaming\\Desktop"},
      {"C:\\ProgramData\\", PathStyle::windows, "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\Tivara Kelm",
       "C:\\ProgramData\\Desktop"},
      {"C:/Users/Public", PathStyle::windows, "C:\\Users\\Public\\Microsoft\\Windows\\Start Menu\\Programs\\Tivara Kelm",
       "C:\\Users\\Public\\Desktop"},
      // The values are taken as they are: blanks stay part of the folder name.
      {" C:\\Users\\x ", PathStyle::windows, " C:\\Users\\x \\Microsoft\\Windows\\Start Menu\\Programs\\Tivara Kelm",
       " C:\\Users\\x \\Desktop"},
      {"/home/ελένη/roaming", PathStyle::posix, "/home/ελένη/roaming/Microsoft/Windows/Start Menu/Programs/Tivara Kelm",
       "/home/ελένη/roaming/Desktop"},
      // No base, no place: never a path relative to the current folder.
      {"", PathStyle::windows, "", ""},
      {"", PathStyle::posix, "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(startMenuFolder(c.base, c.style), c.startMenu) << "[" << c.base << "]";
    EXPECT_EQ(desktopFolder(c.base, c.style), c.desktop) << "[" << c.base << "]";
  }
}

}  // namespace
}  // namespace kelm
