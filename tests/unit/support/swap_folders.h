// The folders of the executable-swap tests: an install folder, a per-user folder (LOCALAPPDATA)
// that receives the update log, and the temporary folder where the finish script is written.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace kelm::test {

class SwapFolders : public ::testing::Test {
 protected:
  void SetUp() override {
    env.set("LOCALAPPDATA", home.path());
    env.setTempFolder(temp.path());
  }
  std::string log() const { return home.read("Tivara Kelm/kelm-update.log"); }

  TempDir install, home, temp;
  ScopedEnv env;
};

}  // namespace kelm::test
