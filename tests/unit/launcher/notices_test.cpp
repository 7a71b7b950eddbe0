#include "launcher/notices.h"

#include <gtest/gtest.h>

#include <thread>

#include "base/path.h"
#include "launcher/layout.h"
#include "os/fs.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace kelm {
namespace {

using test::ScopedEnv;
using test::TempDir;

TEST(LogLine, StampSpaceMessageLineFeed) {
  // std::tm counts years from 1900 and months from 0, so tm_mon 0 is printed as 01.
  std::tm t{};
  t.tm_year = 2026 - 1900;
  t.tm_mon = 0;
  t.tm_mday = 5;
  t.tm_hour = 7;
  t.tm_min = 3;
  t.tm_sec = 9;
  EXPECT_EQ(logLine(t, "pickImages: 3 files"), "2026-01-05 07:03:09 pickImages: 3 files\n");
  t.tm_hour = 23;
  EXPECT_EQ(logLine(t, ""), "2026-01-05 23:03:09 \n");
}

TEST(Logf, FormatsItsPlaceholders) {
  EXPECT_EQ(strformat("stage %s: %v", "C:\\a.jpg", Error{"άρνηση"}), "stage C:\\a.jpg: άρνηση");
  EXPECT_EQ(strformat("pickImages: %d files", 0), "pickImages: 0 files");
}

TEST(Logf, CreatesTheFolderAndAppendsWholeLines) {
  TempDir dir;
  ScopedEnv env;
  env.set("LOCALAPPDATA", dir.path());
  EXPECT_EQ(launcherLogPath(), joinPath(joinPath(dir.path(), "Tivara Kelm"), "kelm-update.log"));

  logf("shortcuts: %v", Error{"powershell: not found"});
  std::string log = dir.read("Tivara Kelm/kelm-update.log");
  ASSERT_EQ(log.size(), 20u + std::string("shortcuts: powershell: not found\n").size()) << log;
  EXPECT_EQ(log.substr(19), " shortcuts: powershell: not found\n");
  EXPECT_EQ(log[4], '-');
  EXPECT_EQ(log[13], ':');

  // Lines written from several threads at once stay whole.
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < 50; ++i) logf("pickImages staged: %d files", t * 1000 + i);
    });
  }
  for (auto& t : threads) t.join();
  log = dir.read("Tivara Kelm/kelm-update.log");
  std::size_t lines = 0;
  for (std::size_t start = log.find('\n') + 1, end; (end = log.find('\n', start)) != std::string::npos; start = end + 1, ++lines) {
    EXPECT_EQ(log.substr(start + 19, 20), " pickImages staged: ") << log.substr(start, end - start);
  }
  EXPECT_EQ(lines, 200u);
}

TEST(Logf, IsSilentWhenTheLogCannotBeWritten) {
  TempDir dir;
  ScopedEnv env;
  env.set("LOCALAPPDATA", dir.path());
  ASSERT_TRUE(os::createDirs(launcherLogPath()));  // a folder where the log file should be
  logf("update: %v", Error{"x"});
  EXPECT_TRUE(os::isDirectory(launcherLogPath()));
}

}  // namespace
}  // namespace kelm
