#include "launcher/update/apply.h"

#include <gtest/gtest.h>

#include "base/quote.h"
#include "os/fs.h"
#include "support/installed_update.h"
#include "support/temp_dir.h"

namespace kelm {
namespace {

using ApplyStagedFilesOver = test::InstalledUpdate;
using test::TempDir;

TEST_F(ApplyStagedFilesOver, AnInstalledVersionTakesTheAppAndTheNewExecutable) {
  staged.write("app/data/kelm.sqlite", "package");
  staged.write("TivaraKelm.exe.new", "next exe");
  ASSERT_TRUE(applyStagedFiles(layout, staged.path()));
  EXPECT_EQ(install.read("app/public/index.php"), "new index");
  EXPECT_EQ(install.read("app/VERSION"), "1.6.0");
  EXPECT_EQ(install.read("app/data/kelm.sqlite"), "user db");
  EXPECT_EQ(install.read("TivaraKelm.exe"), "next exe");
  EXPECT_FALSE(os::pathExists(install.file("TivaraKelm.exe.new")));
  EXPECT_FALSE(os::pathExists(install.file("TivaraKelm.exe.partial")));
  EXPECT_FALSE(os::pathExists(install.file("runtime/next-version"))) << "nothing is left to finish";
}

TEST(ApplyStagedFiles, WithoutAStagedExecutableNoneIsPlaced) {
  TempDir install, staged;
  staged.write("app/public/index.php", "new");
  install.write("TivaraKelm.exe", "running");
  ASSERT_TRUE(applyStagedFiles(layoutOf(install.path()), staged.path()));
  EXPECT_EQ(install.read("TivaraKelm.exe"), "running");
  EXPECT_FALSE(os::pathExists(install.file("TivaraKelm.exe.partial")));
}

TEST(ApplyStagedFiles, Failures) {
  {
    TempDir install, staged;
    staged.write("app/index.php", "not under public");
    const auto applied = applyStagedFiles(layoutOf(install.path()), staged.path());
    ASSERT_FALSE(applied);
    EXPECT_EQ(applied.error().message, "άκυρο πακέτο ενημέρωσης");
    EXPECT_FALSE(os::pathExists(install.file("app")));
  }
  {
    TempDir install, staged;
    staged.write("app/public/index.php", "new");
    staged.write("TivaraKelm.exe.new", "next");
    install.write("TivaraKelm.exe", "running");
    install.write("runtime", "a file where the install folder's own folder goes");
    const auto applied = applyStagedFiles(layoutOf(install.path()), staged.path());
    ASSERT_FALSE(applied);
    EXPECT_TRUE(applied.error().message.starts_with("δεν φυλάχτηκε η προηγούμενη έκδοση:\n"))
        << applied.error().message;
    // Nothing is switched before the installed version can be kept.
    EXPECT_FALSE(os::pathExists(install.file("app")));
    EXPECT_EQ(install.read("TivaraKelm.exe"), "running");
    EXPECT_FALSE(os::pathExists(install.file("runtime/next-version")));
  }
}

TEST(ApplyUpdateParameters, TheElevatedRunReceivesTwoArguments) {
  for (const char* staged :
       {"C:\\Users\\Άννα Π\\AppData\\Local\\Tivara Kelm\\update", "/home/x/update", "C:\\a b\\c\\", "C:\\100%\\x"}) {
    EXPECT_EQ(splitWindowsArgs(applyUpdateParameters(staged)), (std::vector<std::string>{"--apply-update", staged}))
        << staged;
  }
}

}  // namespace
}  // namespace kelm
