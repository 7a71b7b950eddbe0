// Putting a new file in the place of a running program's file, as an update does with the
// launcher that runs it.
#include <gtest/gtest.h>

#include "os/env.h"
#include "os/fs.h"
#include "os/process.h"
#include "os_test_support.h"

namespace kelm::os {
namespace {

using test::TempDir;

// A copy of the fake program that keeps running until it is killed.
class RunningProgram {
 public:
  // The scenario's sleep of 120000 ms, two minutes, is there to outlast the test, so stillRuns()
  // can turn false early only through a fault or a kill.
  explicit RunningProgram(const TempDir& tmp) : path_(test::installFake(tmp.file("app"), "running")) {
    test::writeScenario(tmp.file("scenarios"), "running", {{"sleep_ms", 120000}});
    ProcessSpec spec;
    spec.program = path_;
    spec.env = std::vector<std::string>{"KELM_FAKE_SCENARIOS=" + tmp.file("scenarios")};
    // Windows programs commonly need SystemRoot to find system libraries, so it is handed on when
    // this process has it.
    if (const auto root = getEnv("SystemRoot")) spec.env->push_back("SystemRoot=" + *root);
    auto started = startProcess(spec);
    // A fatal ASSERT cannot be used in a constructor. After a failed start process_ stays as
    // constructed, and the test stops at its first stillRuns().
    EXPECT_TRUE(started) << (started ? "" : started.error().message);
    if (started) process_ = std::move(*started);
  }
  // Kills before waiting, as a bare wait would last until the sleep ends. The test declares its
  // TempDir first, so the program has ended before that goes.
  ~RunningProgram() {
    if (!process_.valid()) return;
    process_.kill();
    (void)process_.wait();
  }
  RunningProgram(const RunningProgram&) = delete;
  RunningProgram& operator=(const RunningProgram&) = delete;

  const std::string& path() const { return path_; }
  bool stillRuns() {
    // A zero wait only polls: nullopt means no exit yet. A failed wait becomes exit code 0 and so
    // counts as not running.
    return process_.valid() && process_.waitFor(std::chrono::milliseconds(0)).value_or(0) == std::nullopt;
  }

 private:
  std::string path_;
  Process process_;
};

TEST(ReplaceRunningFile, PutsTheNewFileInPlaceWhileTheOldRuns) {
  TempDir tmp;
  RunningProgram running(tmp);
  ASSERT_TRUE(running.stillRuns());
  // Read before the replacement, since afterwards this path holds the new bytes.
  const std::string old = readFile(running.path()).value_or("");
  const std::string fresh = test::join(tmp.file("app"), "running.new");
  const std::string side = test::join(tmp.file("app"), "running.old");
  ASSERT_TRUE(writeFile(fresh, "the new program"));
  // The side name is already taken, and that must not block the replacement.
  ASSERT_TRUE(writeFile(side, "left by an earlier update"));

  const auto placed = replaceRunningFile(fresh, running.path(), side);
  ASSERT_TRUE(placed) << placed.error().message;
  EXPECT_EQ(readFile(running.path()).value_or(""), "the new program");
  EXPECT_FALSE(pathExists(fresh));
  if (kWindows) {
    EXPECT_EQ(readFile(side).value_or(""), old) << "the running file moved aside";
  }
  EXPECT_TRUE(running.stillRuns());
}

TEST(ReplaceRunningFile, AFailedPlacingLeavesTheOldFile) {
  TempDir tmp;
  const std::string target = tmp.file("TivaraKelm.exe");
  const std::string side = tmp.file("TivaraKelm.exe.old");
  ASSERT_TRUE(writeFile(target, "old program"));
  // The source is missing, so placing fails. The target must hold its old bytes at the end, with
  // nothing left under the side name.
  const auto placed = replaceRunningFile(tmp.file("missing.new"), target, side);
  ASSERT_FALSE(placed);
  EXPECT_NE(placed.error().message.find("missing.new"), std::string::npos) << placed.error().message;
  EXPECT_EQ(readFile(target).value_or(""), "old program");
  EXPECT_FALSE(pathExists(side));
}

TEST(ReplaceRunningFile, NoOldFileIsNoFailure) {
  TempDir tmp;
  const std::string fresh = tmp.file("TivaraKelm.exe.new");
  ASSERT_TRUE(writeFile(fresh, "new program"));
  ASSERT_TRUE(replaceRunningFile(fresh, tmp.file("TivaraKelm.exe"), tmp.file("TivaraKelm.exe.old")));
  EXPECT_EQ(readFile(tmp.file("TivaraKelm.exe")).value_or(""), "new program");
  EXPECT_FALSE(pathExists(tmp.file("TivaraKelm.exe.old")));
}

}  // namespace
}  // namespace kelm::os
