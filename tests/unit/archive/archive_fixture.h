// Shared by the archive tests: the folder of archives written by tests/support/make_archives.py, a
// temporary folder per test, and a listing of a whole tree to see every file an extraction wrote.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <random>
#include <set>
#include <string>

namespace kelm::testing {

namespace fs = std::filesystem;

inline std::string utf8(const fs::path& p) {
  auto u = p.u8string();
  return std::string(u.begin(), u.end());
}

// KELM_TEST_ARCHIVES names the folder at run time; otherwise the build's own.
inline std::string testArchive(const std::string& name) {
  const char* dir = std::getenv("KELM_TEST_ARCHIVES");
  return utf8(fs::path(dir != nullptr && *dir != '\0' ? dir : KELM_TEST_ARCHIVES_DIR) / name);
}

inline std::string readBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

inline void writeBytes(const fs::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

// Every entry below root, relative and with "/" separators; folders end in "/".
inline std::set<std::string> treeOf(const fs::path& root) {
  std::set<std::string> out;
  if (!fs::exists(root)) return out;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    auto generic = fs::relative(e.path(), root).generic_u8string();
    std::string rel(generic.begin(), generic.end());
    out.insert(e.is_directory() && !e.is_symlink() ? rel + "/" : rel);
  }
  return out;
}

class TempDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device rd;
    root_ = fs::temp_directory_path() / ("kelm-archive-" + std::to_string(rd()) + std::to_string(rd()));
    fs::create_directories(root_);
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  const fs::path& root() const { return root_; }

 private:
  fs::path root_;
};

}  // namespace kelm::testing
