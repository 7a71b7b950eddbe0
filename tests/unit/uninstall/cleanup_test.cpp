#include "uninstall/cleanup.h"

#include <gtest/gtest.h>

#include "base/path.h"
#include "base/product.h"
#include "os/fs.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace kelm::uninstall {
namespace {

using test::ScopedEnv;
using test::TempDir;

// The places of one machine inside a temporary folder: public and user profile, all-users and user
// application data, local application data.
struct Machine {
  TempDir dir;
  ScopedEnv env;
  Machine() {
    env.set("PUBLIC", dir.file("Public"));
    env.set("USERPROFILE", dir.file("Ελένη"));
    env.set("ProgramData", dir.file("ProgramData"));
    env.set("APPDATA", dir.file("Ελένη/Roaming"));
    env.set("LOCALAPPDATA", dir.file("Ελένη/Local"));
  }
  std::string path(const std::string& relative) const { return dir.file(relative); }
  std::string startMenu(const std::string& base) const { return startMenuFolder(path(base)); }
};

TEST(Cleanup, PlacesInTheirOrder) {
  Machine m;
  EXPECT_EQ(shortcutFiles(), (std::vector<std::string>{
                                 joinPath(m.path("Public/Desktop"), "Tivara Kelm.lnk"),
                                 joinPath(m.path("Public/Desktop"), "Tivara Kelm Studio.lnk"),
                                 joinPath(m.path("Ελένη/Desktop"), "Tivara Kelm.lnk"),
                                 joinPath(m.path("Ελένη/Desktop"), "Tivara Kelm Studio.lnk"),
                             }));
  EXPECT_EQ(startMenuFolders(), (std::vector<std::string>{m.startMenu("ProgramData"), m.startMenu("Ελένη/Roaming")}));
  EXPECT_EQ(perUserFolder(), joinPath(m.path("Ελένη/Local"), "Tivara Kelm"));
}

TEST(Cleanup, EmptyVariablesNameNoPlace) {
  Machine m;
  m.env.set("PUBLIC", std::nullopt);
  m.env.set("ProgramData", "");
  EXPECT_EQ(shortcutFiles(), (std::vector<std::string>{
                                 joinPath(m.path("Ελένη/Desktop"), "Tivara Kelm.lnk"),
                                 joinPath(m.path("Ελένη/Desktop"), "Tivara Kelm Studio.lnk"),
                             }));
  EXPECT_EQ(startMenuFolders(), (std::vector<std::string>{m.startMenu("Ελένη/Roaming")}));
}

TEST(Cleanup, PerUserFolderFromTrimmedLocalAppData) {
  Machine m;
  struct Case {
    std::optional<std::string> value;
    std::string folder;
  } cases[] = {
      {" \t" + m.path("L") + "\u3000\n", joinPath(m.path("L"), "Tivara Kelm")},
      {"", ""},
      {" \u00a0\t\r\n", ""},
      {std::nullopt, ""},
  };
  for (const auto& c : cases) {
    m.env.set("LOCALAPPDATA", c.value);
    EXPECT_EQ(perUserFolder(), c.folder) << c.value.value_or("<unset>");
  }
}

TEST(Cleanup, RemovesOnlyOurShortcutsAndStartMenuFolders) {
  Machine m;
  const char* files[] = {
      "Public/Desktop/Tivara Kelm.lnk",       "Public/Desktop/Tivara Kelm Studio.lnk", "Public/Desktop/Other.lnk",
      "Ελένη/Desktop/Tivara Kelm.lnk",        "Ελένη/Desktop/Tivara Kelm Studio.lnk",  "Ελένη/Desktop/Tivara Kelm 2.lnk",
      "Ελένη/Desktop/notes.txt",
  };
  for (const char* f : files) m.dir.write(f, "lnk");
  for (const char* base : {"ProgramData", "Ελένη/Roaming"}) {
    ASSERT_TRUE(os::createDirs(joinPath(m.startMenu(base), "sub/deeper")));
    ASSERT_TRUE(os::writeFile(joinPath(m.startMenu(base), "Tivara Kelm.lnk"), "lnk"));
    ASSERT_TRUE(os::createDirs(joinPath(parentPath(m.startMenu(base)), "Tivara Kelm Tools")));
  }

  removeShortcuts();
  removeShortcuts();  // everything already gone: nothing to complain about

  for (const char* f : files) {
    const std::string name = baseName(f);
    const bool ours = name == "Tivara Kelm.lnk" || name == "Tivara Kelm Studio.lnk";
    EXPECT_EQ(os::pathExists(m.path(f)), !ours) << f;
  }
  for (const char* base : {"ProgramData", "Ελένη/Roaming"}) {
    EXPECT_FALSE(os::pathExists(m.startMenu(base))) << base;
    EXPECT_TRUE(os::isDirectory(joinPath(parentPath(m.startMenu(base)), "Tivara Kelm Tools"))) << base;
  }
}

TEST(Cleanup, PerUserFolderRemovedWholeOrLeftWhenBlank) {
  Machine m;
  m.dir.write("Ελένη/Local/Tivara Kelm/data/kelm.sqlite", "db");
  m.dir.write("Ελένη/Local/Tivara Kelm/kelm-update.log", "log");
  m.dir.write("Ελένη/Local/Tivara Kelm Backup/keep", "keep");

  m.env.set("LOCALAPPDATA", " \t ");
  removePerUserFolder(false);
  EXPECT_TRUE(os::pathExists(m.path("Ελένη/Local/Tivara Kelm/data/kelm.sqlite")));

  m.env.set("LOCALAPPDATA", "  " + m.path("Ελένη/Local") + "\t");
  removePerUserFolder(true);
  EXPECT_TRUE(os::pathExists(m.path("Ελένη/Local/Tivara Kelm/data/kelm.sqlite")));
  EXPECT_FALSE(os::pathExists(m.path("Ελένη/Local/Tivara Kelm/kelm-update.log")));
  removePerUserFolder(false);
  EXPECT_FALSE(os::pathExists(m.path("Ελένη/Local/Tivara Kelm")));
  EXPECT_TRUE(os::pathExists(m.path("Ελένη/Local/Tivara Kelm Backup/keep")));
}

TEST(Cleanup, KeepingTheDataLeavesItAndTheUninstallerOnly) {
  TempDir dir;
  const std::vector<std::string> kept = {"uninstall.exe", "app/data/orders/0001.json", "app/shop.sqlite",
                                         "app/Photos.SQLite"};
  // Only a folder named data at the top of app is the data, and only .sqlite files beside it.
  const std::vector<std::string> gone = {"TivaraKelm.exe", "php/php.exe",     "runtime/failed-version",
                                         "update.url",     "app/VERSION",     "app/Data.old/x",
                                         "app/.sqlite",    "app/sub/a.sqlite"};
  for (const auto& file : kept) dir.write(file, "x");
  for (const auto& file : gone) dir.write(file, "x");
  removeProgramKeepingData(dir.path());
  for (const auto& file : kept) EXPECT_TRUE(os::pathExists(dir.file(file))) << file;
  for (const auto& file : gone) EXPECT_FALSE(os::pathExists(dir.file(file))) << file;
  for (const char* folder : {"php", "runtime", "app/Data.old", "app/sub"}) {
    EXPECT_FALSE(os::pathExists(dir.file(folder))) << folder;
  }
}

}  // namespace
}  // namespace kelm::uninstall
