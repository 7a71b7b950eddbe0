#include "os/private_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "os/account.h"
#include "support/temp_dir.h"

namespace kelm::os {
namespace {

TEST(CreateAdminOnlyDirPosix, OwnerOnlyWhateverTheUmask) {
  test::TempDir dir;
  const mode_t old = ::umask(0);
  const auto created = createAdminOnlyDir(dir.file("verified"));
  ::umask(old);
  ASSERT_TRUE(created);
  struct stat st {};
  ASSERT_EQ(::stat(dir.file("verified").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);
}

TEST(ParentProcessUserSidPosix, TheUnixUserMapping) {
  // The test runner's parent runs as the same user as the runner.
  EXPECT_EQ(parentProcessUserSid().value(), "S-1-22-1-" + std::to_string(::getuid()));
}

}  // namespace
}  // namespace kelm::os
