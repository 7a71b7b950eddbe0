// Files that another program holds for a moment (a virus scanner opening what was just written):
// removing, renaming and replacing wait for it, for about 2 s, and then give up.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "base/path.h"
#include "os/fs.h"
#include "os/win/windows_internal.h"
#include "support/temp_dir.h"

namespace kelm::os {
namespace {

using test::TempDir;

// Opens the file the way a scanner does: reading, others may read but not write, rename or delete.
win::Handle hold(const std::string& path) {
  return win::Handle(::CreateFileW(win::wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr));
}

// Lets go of the handle after the pause, on a thread of its own.
std::thread releaseAfter(win::Handle& held, std::chrono::milliseconds pause) {
  return std::thread([&held, pause] {
    std::this_thread::sleep_for(pause);
    held.reset();
  });
}

TEST(FsHeld, StepsWaitForAShortHold) {
  struct Case {
    const char* step;
    std::function<Result<>(const std::string& file, const std::string& other)> run;
  } cases[] = {
      {"remove", [](const std::string& file, const std::string&) { return removeFile(file); }},
      {"rename", [](const std::string& file, const std::string& other) { return renamePath(file, other); }},
      {"replace", [](const std::string& file, const std::string& other) { return renamePath(other, file); }},
      {"write", [](const std::string& file, const std::string&) { return writeFile(file, "new"); }},
      {"remove tree", [](const std::string& file, const std::string&) { return removeAll(parentPath(file)); }},
  };
  for (const auto& c : cases) {
    TempDir tmp;
    const std::string file = tmp.file("tree/held.php");
    const std::string other = tmp.file("other.php");
    ASSERT_TRUE(createDirs(tmp.file("tree")));
    ASSERT_TRUE(writeFile(file, "old"));
    ASSERT_TRUE(writeFile(other, "new"));
    win::Handle held = hold(file);
    ASSERT_TRUE(held) << c.step;
    std::thread release = releaseAfter(held, std::chrono::milliseconds(600));
    const auto done = c.run(file, other);
    release.join();
    EXPECT_TRUE(done) << c.step << ": " << (done ? "" : done.error().message);
  }
}

TEST(FsHeld, AHoldThatLastsFailsAfterTheWait) {
  TempDir tmp;
  const std::string file = tmp.file("held.php");
  ASSERT_TRUE(writeFile(file, "old"));
  win::Handle held = hold(file);
  ASSERT_TRUE(held);
  const auto start = std::chrono::steady_clock::now();
  const auto removed = removeFile(file);
  const auto waited = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(removed);
  EXPECT_NE(removed.error().message.find(file), std::string::npos) << removed.error().message;
  EXPECT_GE(waited, std::chrono::milliseconds(1500)) << "gave up without waiting";
  EXPECT_EQ(readFile(file).value_or(""), "old");
}

}  // namespace
}  // namespace kelm::os
