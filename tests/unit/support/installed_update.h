// An install folder with 1.5.11 (its executable, a page, the user's data) and a staged 1.6.0 of the
// application alone, with the layout of the install folder beside a per-user folder. Tests add what
// their case needs before or after this SetUp.
#pragma once

#include <gtest/gtest.h>

#include "launcher/layout.h"
#include "support/temp_dir.h"

namespace kelm::test {

struct InstalledUpdate : ::testing::Test {
  TempDir install, staged, perUser;
  Layout layout = layoutOf(install.path(), perUser.path(), perUser.path());

  void SetUp() override {
    install.write("TivaraKelm.exe", "exe 1.5.11");
    install.write("app/public/index.php", "old index");
    install.write("app/VERSION", "1.5.11");
    install.write("app/data/kelm.sqlite", "user db");
    staged.write("app/public/index.php", "new index");
    staged.write("app/VERSION", "1.6.0");
  }
};

}  // namespace kelm::test
