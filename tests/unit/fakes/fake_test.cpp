// The fake outside program acts out what the scenario says; other tests rely on each key.
#include <gtest/gtest.h>

#include "os/env.h"
#include "os/process.h"
#include "os/os_test_support.h"

namespace kelm::os {
namespace {

using nlohmann::json;
using test::writeScenario;

// Gives each test its own folder for the installed fakes, their scenarios and their log, so no run
// sees another's files.
class FakeTest : public ::testing::Test {
 protected:
  std::string scenarios() const { return tmp_.file("scenarios"); }

  // Installs the fake under the given name and runs it to its end. The name also selects the
  // scenario, so it must match the one passed to writeScenario.
  Result<RunOutput> run(const std::string& name, std::vector<std::string> args) const {
    ProcessSpec spec;
    spec.program = test::installFake(tmp_.file("bin"), name);
    spec.args = std::move(args);
    spec.env = {"KELM_FAKE_SCENARIOS=" + scenarios(), "KELM_FAKE_LOG=" + (tmp_.file("log.jsonl")), "MARK=μ"};
    // Passed on where it is set, since Windows system libraries may fail to start without it.
    if (const auto root = getEnv("SystemRoot")) spec.env->push_back("SystemRoot=" + *root);
    return runCapture(spec);
  }

  test::TempDir tmp_;
};

TEST_F(FakeTest, WritesAndCopiesFilesNamedByArguments) {
  const std::string script = tmp_.file("script.ps1");
  ASSERT_TRUE(writeFile(script, "\xEF\xBB\xBFWrite-Output 'x'\r\n"));
  writeScenario(scenarios(), "powershell",
                {{"write_file", json::array({{{"path", "${ARG_AFTER:-OutFile}"}, {"content_hex", "5b2261225d"}},
                                             {{"path", "${ARG:0}.txt"}, {"content", "${ENV:MARK} ${ARG_AFTER:-Missing}."}}})},
                 {"copy_file", {{"from", "${ARG_AFTER:-File}"}, {"to", tmp_.file("kept.ps1")}}},
                 {"stdout", "done ${ARG:1}"}});
  const std::string out = tmp_.file("pick.json");
  const std::string prefix = tmp_.file("first");
  // ${ARG:0} is the prefix, since arguments count from zero without the program, and ${ARG:1} is
  // "-File". ${ARG_AFTER:-OutFile} is whatever follows "-OutFile"; as "-Missing" is not given, its
  // placeholder becomes empty and leaves "μ .".
  const auto result = run("powershell", {prefix, "-File", script, "-OutFile", out});
  ASSERT_TRUE(result) << result.error().message;
  EXPECT_EQ(result->exitCode, 0);
  EXPECT_EQ(result->out, "done -File");
  EXPECT_EQ(readFile(out).value_or(""), "[\"a\"]");
  EXPECT_EQ(readFile(prefix + ".txt").value_or(""), "μ .");
  // The two defaults differ so that two failed reads do not compare equal.
  EXPECT_EQ(readFile(tmp_.file("kept.ps1")).value_or(""), readFile(script).value_or("-"));
}

TEST_F(FakeTest, StepsRunInOrder) {
  const std::string file = tmp_.file("flag");
  // Both writes go to one file, so its final content shows the order: run the other way round, it
  // would end as "1".
  writeScenario(scenarios(), "php", {{"steps", json::array({{{"write_file", {{"path", file}, {"content", "1"}}}},
                                                           {{"sleep_ms", 10}},
                                                           {{"write_file", {{"path", file}, {"content", "2"}}}}})},
                                     {"exit", 4}});
  const auto result = run("php", {});
  ASSERT_TRUE(result);
  EXPECT_EQ(result->exitCode, 4);
  EXPECT_EQ(readFile(file).value_or(""), "2");
}

TEST_F(FakeTest, ExecRunsTheArgumentsAndPassesOnTheStatus) {
  const std::string target = test::installFake(tmp_.file("bin"), "target");
  writeScenario(scenarios(), "target", {{"exit", 9}});
  writeScenario(scenarios(), "pkexec", {{"exec", true}});
  // The fake pkexec runs its first argument as a program with the rest as arguments. The 9 can
  // only come from the target's scenario.
  const auto result = run("pkexec", {target, "--apply-update", "C:\\staged update"});
  ASSERT_TRUE(result) << result.error().message;
  EXPECT_EQ(result->exitCode, 9);
  const auto runs = test::readFakeLog(tmp_.file("log.jsonl"));
  ASSERT_EQ(runs.size(), 2u);
  // The outer fake logs itself before it starts the target, so it comes first.
  EXPECT_EQ(runs[0]["name"], "pkexec");
  EXPECT_EQ(runs[1]["name"], "target");
  EXPECT_EQ(runs[1]["argv"], json::array({"--apply-update", "C:\\staged update"}));
}

TEST_F(FakeTest, BrokenScenarioIsReported) {
  ASSERT_TRUE(createDirs(scenarios()));
  // Written by hand, because writeScenario is given a JSON value. The run itself still succeeds,
  // as the process did start; only status 125 tells of the broken scenario.
  ASSERT_TRUE(writeFile(tmp_.file("scenarios/broken.json"), "{not json"));
  const auto result = run("broken", {});
  ASSERT_TRUE(result);
  EXPECT_EQ(result->exitCode, 125);
}

}  // namespace
}  // namespace kelm::os
