/*
 * Gives each test a fresh folder and removes it with everything in it when the object goes. File
 * names are relative to that folder.
 */
#include "support/temp_dir.h"

#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>

#include "base/path.h"
#include "os/fs.h"

namespace kelm::test {

namespace {

std::string u8(const std::filesystem::path& p) {
  const std::u8string s = p.u8string();
  return std::string(s.begin(), s.end());
}

}  // namespace

TempDir::TempDir() {
  // Keeps two folders apart when the clock gives both the same stamp.
  static std::atomic<int> counter{0};
  const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
  const auto base = std::filesystem::temp_directory_path() /
                    ("kelm-test-" + std::to_string(stamp) + "-" + std::to_string(counter++));
  std::filesystem::create_directories(base);
  // canonical() needs an existing folder, so it comes after the creation; it resolves links in the
  // temporary path.
  path_ = u8(std::filesystem::canonical(base));
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error code keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(os::fsPath(path_), ec);
}

std::string TempDir::file(const std::string& relative) const { return joinPath(path_, relative); }

void TempDir::write(const std::string& relative, const std::string& bytes) const {
  const auto p = os::fsPath(file(relative));
  std::filesystem::create_directories(p.parent_path());
  // The stream closes at the end of this statement, so the bytes can be read back at once.
  std::ofstream(p, std::ios::binary) << bytes;
}

// A missing file reads as an empty string.
std::string TempDir::read(const std::string& relative) const {
  std::ifstream in(os::fsPath(file(relative)), std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

}  // namespace kelm::test
