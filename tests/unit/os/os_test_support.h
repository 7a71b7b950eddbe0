// Test support for the os layer: a temporary folder, the fake outside program installed under a
// name, its log, and scoped changes of the environment and the current folder.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/platform.h"
#include "os/env.h"
#include "os/fs.h"
#include "os/self.h"

namespace kelm::os::test {

inline std::string exeName(const std::string& name) { return kWindows ? name + ".exe" : name; }

inline std::string join(const std::string& folder, const std::string& name) {
  return utf8Path(fsPath(folder) / fsPath(name));
}

// A fresh folder under the system's temporary folder, removed with everything in it at the end.
class TempFolder {
 public:
  TempFolder() {
    std::random_device random;
    path_ = join(tempDir(), "kelm-os-test-" + std::to_string(random()));
    EXPECT_TRUE(createDirs(path_));
  }
  ~TempFolder() { (void)removeAll(path_); }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return join(path_, name); }

 private:
  std::string path_;
};

// The fake program built beside unit_tests.
inline std::string fakeProgram() {
  const auto self = executablePath();
  EXPECT_TRUE(self);
  return join(utf8Path(fsPath(self.value_or("")).parent_path()), exeName("fake"));
}

// Copies the fake into the folder under the program name (once: a running copy cannot be
// overwritten); returns its path.
inline std::string installFake(const std::string& folder, const std::string& name) {
  EXPECT_TRUE(createDirs(folder));
  const std::string path = join(folder, exeName(name));
  if (pathExists(path)) return path;
  std::error_code ec;
  std::filesystem::copy_file(fsPath(fakeProgram()), fsPath(path), std::filesystem::copy_options::none, ec);
  EXPECT_FALSE(ec) << ec.message();
  return path;
}

// The runs recorded in the fake's log, one JSON object per line.
inline std::vector<nlohmann::json> readFakeLog(const std::string& path) {
  std::vector<nlohmann::json> runs;
  const std::string text = readFile(path).value_or("");
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = text.find('\n', start);
    runs.push_back(nlohmann::json::parse(text.substr(start, end - start)));
    start = end == std::string::npos ? text.size() : end + 1;
  }
  return runs;
}

inline void writeScenario(const std::string& folder, const std::string& name, const nlohmann::json& scenario) {
  EXPECT_TRUE(createDirs(folder));
  EXPECT_TRUE(writeFile(join(folder, name + ".json"), scenario.dump()));
}

// Sets variables of this process for the scope and restores the earlier values afterwards.
class ScopedEnv {
 public:
  ScopedEnv() = default;
  ~ScopedEnv() {
    for (const auto& [name, value] : saved_) (void)setEnv(name, value);
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

  void set(const std::string& name, std::optional<std::string> value) {
    if (!saved_.contains(name)) saved_[name] = getEnv(name);
    EXPECT_TRUE(setEnv(name, value));
  }

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

class ScopedCurrentFolder {
 public:
  explicit ScopedCurrentFolder(const std::string& folder) : saved_(std::filesystem::current_path()) {
    std::filesystem::current_path(fsPath(folder));
  }
  ~ScopedCurrentFolder() { std::filesystem::current_path(saved_); }
  ScopedCurrentFolder(const ScopedCurrentFolder&) = delete;
  ScopedCurrentFolder& operator=(const ScopedCurrentFolder&) = delete;

 private:
  std::filesystem::path saved_;
};

}  // namespace kelm::os::test
