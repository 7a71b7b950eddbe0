#include "uninstall/removal_script.h"

#include <gtest/gtest.h>

#include "base/path.h"
#include "os/env.h"
#include "os/fs.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace kelm::uninstall {
namespace {

TEST(RemovalScript, BytesForGreekAndPercentPaths) {
  struct Case {
    std::string installDir;
    std::string writtenPath;  // as it must stand in the rmdir line
  } cases[] = {
      {"C:\\Program Files\\Tivara Kelm", "C:\\Program Files\\Tivara Kelm"},
      {"C:\\Προγράμματα\\Τιβάρα Κελμ", "C:\\Προγράμματα\\Τιβάρα Κελμ"},
      {"C:\\100% Kelm", "C:\\100%% Kelm"},
      {"D:\\%PATH%\\%~f0\\%%", "D:\\%%PATH%%\\%%~f0\\%%%%"},
      {"E:\\Ελένη 50%", "E:\\Ελένη 50%%"},
  };
  for (const auto& c : cases) {
    const std::string expected = "chcp 65001 >nul\r\n@echo off\r\nping 127.0.0.1 -n 3 >nul\r\nrmdir /s /q \"" +
                                 c.writtenPath + "\"\r\nrmdir /s /q \"%~dp0\"\r\n";
    const std::string script = removalScript(c.installDir);
    EXPECT_EQ(script, expected) << c.installDir;
    EXPECT_EQ(script.size(), 91 + c.writtenPath.size()) << c.installDir;
  }
}

TEST(RemovalScript, KeepingTheDataDeletesOnlyTheUninstaller) {
  const std::string script = removalScript("C:\\100% Kelm", Removal::uninstallerOnly);
  EXPECT_EQ(script, kWindows ? "chcp 65001 >nul\r\n@echo off\r\nping 127.0.0.1 -n 3 >nul\r\n"
                               "del /f /q \"C:\\100%% Kelm\\uninstall.exe\"\r\nrmdir /s /q \"%~dp0\"\r\n"
                             : "chcp 65001 >nul\r\n@echo off\r\nping 127.0.0.1 -n 3 >nul\r\n"
                               "del /f /q \"C:\\100%% Kelm/uninstall.exe\"\r\nrmdir /s /q \"%~dp0\"\r\n");
}

TEST(RemovalScript, IsWrittenIntoANewFolderBesideAPlantedOne) {
  test::TempDir dir;
  test::ScopedEnv env;
  for (const char* name : {"TMPDIR", "TMP", "TEMP"}) env.set(name, dir.path());
  dir.write("tivara-kelm-uninstall.bat", std::string(4096, 'x'));

  const std::string installDir = kWindows ? "C:\\Τιβάρα 100%" : "/opt/Τιβάρα 100%";
  const auto written = writeRemovalScript(installDir);
  ASSERT_TRUE(written) << written.error().message;
  EXPECT_EQ(parentPath(parentPath(*written)), os::tempDir());
  EXPECT_EQ(baseName(*written), "tivara-kelm-uninstall.bat");
  EXPECT_EQ(dir.read("tivara-kelm-uninstall.bat"), std::string(4096, 'x')) << "another's file is left alone";
  const auto bytes = os::readFile(*written);
  ASSERT_TRUE(bytes);
  EXPECT_EQ(*bytes, removalScript(installDir));
  EXPECT_EQ(bytes->substr(0, 4), "chcp") << "no byte-order mark";
}

TEST(RemovalScript, WritingFailsWhenTheTemporaryFolderIsMissing) {
  test::TempDir dir;
  test::ScopedEnv env;
  for (const char* name : {"TMPDIR", "TMP", "TEMP"}) env.set(name, dir.file("gone"));
  EXPECT_FALSE(writeRemovalScript("C:\\Tivara Kelm"));
}

}  // namespace
}  // namespace kelm::uninstall
