#include "launcher/bounded_log.h"

#include <gtest/gtest.h>

#include <string>

#include "os/fs.h"
#include "support/temp_dir.h"

namespace kelm {
namespace {

using test::TempDir;

TEST(NextLogStep, WholeLinesWhereTheyFitAndNewGenerationsAtALineStart) {
  struct Case {
    const char* what;
    std::uint64_t size;
    bool atLineStart;
    std::string_view bytes;
    std::uint64_t limit;
    LogStep step;
  };
  const Case cases[] = {
      {"fits exactly", 6, true, "abcd", 10, {false, 4}},
      {"the lines that fit, then turn", 4, true, "ab\ncd\nefgh\n", 10, {false, 6}},
      {"a line that does not fit turns first", 4, true, "abcdefg\n", 10, {true, 0}},
      {"a full log turns", 10, true, "a", 10, {true, 0}},
      {"a line begun is cut where the log is full", 7, false, "abcdef\n", 10, {false, 3}},
      {"a full log turns even mid-line", 10, false, "abc", 10, {true, 0}},
      {"a line longer than the bound is cut in a new log", 0, true, "abcdefghijkl\n", 10, {false, 10}},
      {"a newline at the last byte that fits", 5, true, "abcd\nxy", 10, {false, 5}},
      {"an oversized log turns at once", 25, true, "a\n", 10, {true, 0}},
  };
  for (const Case& c : cases) {
    const LogStep step = nextLogStep(c.size, c.atLineStart, c.bytes, c.limit);
    EXPECT_EQ(step.turnFirst, c.step.turnFirst) << c.what;
    EXPECT_EQ(step.take, c.step.take) << c.what;
  }
}

TEST(BoundedLog, StaysUnderItsBoundAndKeepsOneOlderGenerationOfWholeLines) {
  TempDir dir;
  dir.write("kelm.log", "earlier start\n");
  const std::string path = dir.file("kelm.log");
  BoundedLog log(path, 64);
  std::string all = "earlier start\n";
  for (int i = 0; i < 40; ++i) {
    const std::string line = "line " + std::to_string(i) + "\n";
    all += line;
    // Split across writes as a pipe may hand them over.
    log.append(line.substr(0, 3));
    log.append(line.substr(3));
  }
  const std::string current = dir.read("kelm.log");
  const std::string older = dir.read("kelm.log.1");
  EXPECT_LE(current.size(), 64u);
  EXPECT_LE(older.size(), 64u);
  // The two generations are the end of everything written, without a gap.
  EXPECT_TRUE(all.ends_with(older + current)) << older << "|" << current;
  EXPECT_TRUE(current.ends_with("line 39\n"));
  EXPECT_EQ(current.substr(0, 5), "line ");
  EXPECT_EQ(older.substr(0, 5), "line ");
}

TEST(BoundedLog, CreatesTheLogAtOnceAndWritesALastLineWithoutItsEndAtTheClose) {
  TempDir dir;
  {
    BoundedLog log(dir.file("kelm.log"), 100);
    EXPECT_TRUE(os::isRegularFile(dir.file("kelm.log")));
    log.append("whole\nhalf");
    EXPECT_EQ(dir.read("kelm.log"), "whole\n");
  }
  EXPECT_EQ(dir.read("kelm.log"), "whole\nhalf");
}

TEST(BoundedLog, ALineLongerThanWhatIsHeldBackIsWrittenAsItComesAndCutAtTheBound) {
  TempDir dir;
  const std::size_t limit = BoundedLog::kHeldLine + 5;
  BoundedLog log(dir.file("kelm.log"), limit);
  log.append("short\n");
  log.append(std::string(BoundedLog::kHeldLine + 1, 'x'));
  EXPECT_EQ(dir.read("kelm.log.1"), "short\n");
  EXPECT_EQ(dir.read("kelm.log"), std::string(BoundedLog::kHeldLine + 1, 'x'));
  log.append(std::string(200, 'y') + "\n");
  // Cut where the log is full; the rest of the line begins the next generation.
  EXPECT_EQ(dir.read("kelm.log.1"), std::string(BoundedLog::kHeldLine + 1, 'x') + std::string(4, 'y'));
  EXPECT_EQ(dir.read("kelm.log"), std::string(196, 'y') + "\n");
}

TEST(AppendLogLine, TurnsALogThatTheLineWouldTakePastItsBound) {
  TempDir dir;
  const std::string path = dir.file("kelm-update.log");
  appendLogLine(path, "first\n", 12);
  appendLogLine(path, "second\n", 12);  // 6 + 7 > 12
  appendLogLine(path, "third\n", 20);   // another process's bound counts for its own line
  EXPECT_EQ(dir.read("kelm-update.log.1"), "first\n");
  EXPECT_EQ(dir.read("kelm-update.log"), "second\nthird\n");
  appendLogLine(path, "fourth\n", 12);
  EXPECT_EQ(dir.read("kelm-update.log.1"), "second\nthird\n");
  EXPECT_EQ(dir.read("kelm-update.log"), "fourth\n");
}

}  // namespace
}  // namespace kelm
