// A tree whose folders are swapped for links to a folder outside while it is removed, as another
// account with rights on the tree could do to an elevated removal. Whatever the removal reports,
// nothing outside may go.
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "os/fs.h"
#include "support/temp_dir.h"

namespace kelm::os {
namespace {

constexpr int kRounds = 200;
constexpr int kPairs = 8;

std::string pairName(const char* kind, int i) { return kind + std::to_string(i); }

TEST(FsRace, FoldersSwappedForLinksDuringRemoval) {
  test::TempDir tmp;
  const std::string outside = tmp.file("outside");
  // The names below are those of the tree's own files, so a removal led outside would take them.
  tmp.write("outside/f", "keep");
  tmp.write("outside/sub/f", "keep too");
  const std::string tree = tmp.file("tree");

  for (int round = 0; round < kRounds; ++round) {
    for (int i = 0; i < kPairs; ++i) {
      tmp.write("tree/" + pairName("d", i) + "/f", "ours");
      tmp.write("tree/" + pairName("d", i) + "/sub/f", "ours");
      ASSERT_EQ(::symlink(outside.c_str(), (tree + "/" + pairName("l", i)).c_str()), 0);
    }
    std::atomic<bool> stop = false;
    std::thread swapper([&] {
      // Each folder d<i> and the link l<i> trade places, over and over, in one step each time.
      while (!stop) {
        for (int i = 0; i < kPairs; ++i) {
          const std::string d = tree + "/" + pairName("d", i);
          const std::string l = tree + "/" + pairName("l", i);
          (void)::renameat2(AT_FDCWD, d.c_str(), AT_FDCWD, l.c_str(), RENAME_EXCHANGE);
        }
      }
    });
    (void)removeAll(tree);  // may fail when an entry changes under it; it must not reach outside
    stop = true;
    swapper.join();
    ASSERT_EQ(readFile(outside + "/f").value_or(""), "keep") << "round " << round;
    ASSERT_EQ(readFile(outside + "/sub/f").value_or(""), "keep too") << "round " << round;
    ASSERT_TRUE(removeAll(tree));
  }
}

}  // namespace
}  // namespace kelm::os
