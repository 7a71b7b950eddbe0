// Test support for starting outside programs: the fake installed under a name, its scenarios and
// its log, and a scoped change of the current folder.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/platform.h"
#include "os/fs.h"
#include "os/self.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace kelm::test {

inline std::string exeName(const std::string& name) { return kWindows ? name + ".exe" : name; }

inline std::string join(const std::string& folder, const std::string& name) {
  return os::utf8Path(os::fsPath(folder) / os::fsPath(name));
}

// The fake program built beside unit_tests.
inline std::string fakeProgram() {
  const auto self = os::executablePath();
  EXPECT_TRUE(self);
  return join(os::utf8Path(os::fsPath(self.value_or("")).parent_path()), exeName("fake"));
}

// Copies the fake into the folder under the program name (once: a running copy cannot be
// overwritten); returns its path.
inline std::string installFake(const std::string& folder, const std::string& name) {
  EXPECT_TRUE(os::createDirs(folder));
  const std::string path = join(folder, exeName(name));
  if (os::pathExists(path)) return path;
  std::error_code ec;
  std::filesystem::copy_file(os::fsPath(fakeProgram()), os::fsPath(path), ec);
  EXPECT_FALSE(ec) << ec.message();
  return path;
}

// The runs recorded in the fake's log, one JSON object per line.
inline std::vector<nlohmann::json> readFakeLog(const std::string& path) {
  std::vector<nlohmann::json> runs;
  const std::string text = os::readFile(path).value_or("");
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = text.find('\n', start);
    runs.push_back(nlohmann::json::parse(text.substr(start, end - start)));
    start = end == std::string::npos ? text.size() : end + 1;
  }
  return runs;
}

inline void writeScenario(const std::string& folder, const std::string& name, const nlohmann::json& scenario) {
  EXPECT_TRUE(os::createDirs(folder));
  EXPECT_TRUE(os::writeFile(join(folder, name + ".json"), scenario.dump()));
}

class ScopedCurrentFolder {
 public:
  explicit ScopedCurrentFolder(const std::string& folder) : saved_(std::filesystem::current_path()) {
    std::filesystem::current_path(os::fsPath(folder));
  }
  ~ScopedCurrentFolder() { std::filesystem::current_path(saved_); }
  ScopedCurrentFolder(const ScopedCurrentFolder&) = delete;
  ScopedCurrentFolder& operator=(const ScopedCurrentFolder&) = delete;

 private:
  std::filesystem::path saved_;
};

}  // namespace kelm::test
