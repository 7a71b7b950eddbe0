/*
 * Starts real child processes through startProcess and runCapture and checks what reached them and
 * what came back. The child is the fake program, copied under a name the test picks; a JSON
 * scenario of that name tells it what to print, how long to sleep and how to exit, and it records
 * its runs in a log. Scenarios are therefore written before the start, and the log is read after
 * the child has ended. The last test covers findProgram, which turns a bare program name into a
 * path.
 */
#include "os/process.h"

#include <gtest/gtest.h>

#include <thread>

#include "os/end_wait.h"
#include "os/env.h"
#include "os/fs.h"
#include "os_test_support.h"

namespace kelm::os {
namespace {

using nlohmann::json;
using test::exeName;
using test::installFake;
using test::readFakeLog;
using test::TempDir;
using test::writeScenario;

// Compares the file system objects, not the text, so two spellings of one path match. A path that
// cannot be looked up gives false, not an exception. It works for files as well.
bool sameFolder(const std::string& a, const std::string& b) {
  std::error_code ec;
  return std::filesystem::equivalent(fsPath(a), fsPath(b), ec);
}

// Children of these tests get a full environment block of their own, naming the fake's log and
// scenarios, plus what a Windows child needs to start.
class ProcessTest : public ::testing::Test {
 protected:
  std::string log() const { return tmp_.file("log.jsonl"); }
  std::string scenarios() const { return tmp_.file("scenarios"); }
  std::string bin() const { return tmp_.file("bin"); }

  // `recorded` is a comma-separated list of variable names whose values the fake puts under "env"
  // in its log; a name missing from the child's environment is logged as null.
  std::vector<std::string> childEnv(const std::string& recorded = "") const {
    std::vector<std::string> env{"KELM_FAKE_LOG=" + log(), "KELM_FAKE_SCENARIOS=" + scenarios(),
                                 "KELM_FAKE_ENV=" + recorded};
    if (const auto root = getEnv("SystemRoot")) env.push_back("SystemRoot=" + *root);
    return env;
  }

  // The block is filled in here, so a test that wants the child to inherit our environment has to
  // reset spec.env.
  ProcessSpec fake(const std::string& name, std::vector<std::string> args = {}) const {
    ProcessSpec spec;
    spec.program = installFake(bin(), name);
    spec.args = std::move(args);
    spec.env = childEnv();
    return spec;
  }

  // -1 stands for a failed start or wait. The statuses expected in these tests lie between 0 and
  // 255, so a failure cannot pass for one of them.
  int runToEnd(const ProcessSpec& spec) const {
    auto process = startProcess(spec);
    EXPECT_TRUE(process) << (process ? "" : process.error().message);
    if (!process) return -1;
    const auto status = process->wait();
    EXPECT_TRUE(status);
    return status.value_or(-1);
  }

  // Takes the newest entry, so the child in question must have ended and no other may have run
  // since.
  json lastRun() const {
    const auto runs = readFakeLog(log());
    EXPECT_FALSE(runs.empty());
    return runs.empty() ? json() : runs.back();
  }

  // Holds the log, the scenarios and the copied programs. GoogleTest builds a new fixture for each
  // test, so each starts with an empty log.
  TempDir tmp_;
};

// Windows passes a child one command line, so arguments have to be quoted and split again. The
// hard cases are quotes and backslashes before a quote: `sp ace\` put plainly in quotes would end
// in `\"`, which reads as a literal quote and swallows what follows.
TEST_F(ProcessTest, ArgumentsArriveOneByOneExactly) {
  const std::vector<std::vector<std::string>> cases = {
      {},
      {""},
      {"plain", "with space", "", "tab\there"},
      {R"(say "hi")", R"(a\"b)", R"(trailing\)", R"(sp ace\)", R"(\\server\share\)", R"(two\\)"},
      {"Φωτογραφίες μου", R"(C:\Users\Ελένη\AppData\Local\Tivara Kelm)", "-S", "127.0.0.1:8091"},
  };
  for (const auto& args : cases) {
    EXPECT_EQ(runToEnd(fake("echoer", args)), 0);
    const json run = lastRun();
    EXPECT_EQ(run["name"], "echoer");
    EXPECT_EQ(run["argv"].get<std::vector<std::string>>(), args);
  }
}

TEST_F(ProcessTest, WorkingFolderAndEnvironmentBlockAreTheGivenOnes) {
  const std::string work = tmp_.file("Φάκελος με κενά");
  ASSERT_TRUE(createDirs(work));
  ProcessSpec spec = fake("envy");
  spec.workDir = work;
  // PATH is asked for but not put in the block, so a null in the log shows that nothing leaked in
  // from our environment.
  spec.env = childEnv("ALPHA,ΒΗΤΑ,EMPTY,PATH");
  spec.env->push_back("ALPHA=a b");
  // Only the first equals sign separates name and value; the second belongs to the value.
  spec.env->push_back("ΒΗΤΑ=τιμή=με ίσον");
  spec.env->push_back("EMPTY=");
  EXPECT_EQ(runToEnd(spec), 0);
  const json run = lastRun();
  EXPECT_TRUE(sameFolder(run["cwd"], work)) << run["cwd"];
  EXPECT_EQ(run["env"]["ALPHA"], "a b");
  EXPECT_EQ(run["env"]["ΒΗΤΑ"], "τιμή=με ίσον");
  EXPECT_EQ(run["env"]["EMPTY"], "");
  EXPECT_TRUE(run["env"]["PATH"].is_null()) << "the block replaces our environment";
}

TEST_F(ProcessTest, InheritsOurEnvironmentAndFolderByDefault) {
  test::ScopedEnv env;
  // Without a block of its own the child finds the fake's settings only in our environment, so
  // they are set there before the start.
  env.set("KELM_FAKE_LOG", log());
  env.set("KELM_FAKE_SCENARIOS", scenarios());
  env.set("KELM_FAKE_ENV", "KELM_OS_MARK");
  env.set("KELM_OS_MARK", "κληρονομιά");
  ProcessSpec spec = fake("heir");
  spec.env.reset();
  EXPECT_EQ(runToEnd(spec), 0);
  const json run = lastRun();
  EXPECT_EQ(run["env"]["KELM_OS_MARK"], "κληρονομιά");
  EXPECT_TRUE(sameFolder(run["cwd"], utf8Path(std::filesystem::current_path())));
}

TEST_F(ProcessTest, HiddenChildRuns) {
  ProcessSpec spec = fake("shy", {"x"});
  spec.hidden = true;
  EXPECT_EQ(runToEnd(spec), 0);
  EXPECT_EQ(lastRun()["argv"], json::array({"x"}));
}

TEST_F(ProcessTest, ExitStatusIsReported) {
  writeScenario(scenarios(), "status", {{"exits", {0, 1, 7, 255}}});
  // Five runs against a list of four: the last status, 255, repeats once the list is used up.
  for (const int expected : {0, 1, 7, 255, 255}) EXPECT_EQ(runToEnd(fake("status")), expected);
}

TEST_F(ProcessTest, CapturesLargeOutputAndExactBytes) {
  std::string big;
  // About 3 MB is more than a pipe holds, so the output has to be read while the child runs;
  // waiting for its end first would leave both sides stuck.
  for (int i = 0; big.size() < 3'000'000; ++i) big += "line " + std::to_string(i) + " Γραμμή\n";
  writeScenario(scenarios(), "talker", {{"stdout", big}, {"exit", 3}});
  const auto result = runCapture(fake("talker"));
  ASSERT_TRUE(result) << result.error().message;
  EXPECT_EQ(result->exitCode, 3);
  // Compared inside EXPECT_TRUE so that a mismatch prints two sizes, not megabytes of text.
  EXPECT_TRUE(result->out == big) << "got " << result->out.size() << " bytes of " << big.size();

  // UTF-16LE with a byte-order mark and a bare line feed: no text-mode translation on the way.
  writeScenario(scenarios(), "utf16", {{"stdout_hex", "fffe43003a005c000a00"}});
  const auto bytes = runCapture(fake("utf16"));
  ASSERT_TRUE(bytes);
  // The literal is split because C is a hex digit and would be read as part of the \xfe escape.
  // The length of 10 keeps the zero bytes, which would otherwise end the string.
  EXPECT_EQ(bytes->out, std::string("\xff\xfe" "C\0:\0\\\0\n\0", 10));
}

TEST_F(ProcessTest, TwoChildrenAppendToOneSharedFile) {
  const std::string logFile = tmp_.file("server.log");
  ASSERT_TRUE(writeFile(logFile, "earlier run\n"));
  writeScenario(scenarios(), "server", {{"stdout", "out ${ARG:0}\n"}, {"stderr", "err ${ARG:0}\n"}});
  auto shared = AppendFile::open(logFile);
  ASSERT_TRUE(shared) << shared.error().message;
  std::vector<Process> children;
  for (const char* id : {"one", "two"}) {
    ProcessSpec spec = fake("server", {id});
    spec.out = Stdio::append(*shared);
    spec.err = Stdio::append(*shared);
    auto child = startProcess(spec);
    ASSERT_TRUE(child) << child.error().message;
    children.push_back(std::move(*child));
  }
  shared->reset();  // the children keep the file open on their own
  for (auto& child : children) EXPECT_EQ(child.wait().value_or(-1), 0);

  const std::string text = readFile(logFile).value_or("");
  EXPECT_EQ(text.rfind("earlier run\n", 0), 0u) << text;
  // The children run side by side, so the order between them is open. The size, 12 + 4 * 8 = 44
  // bytes, shows that no line was lost or overwritten; the loop below checks that each child's own
  // two lines are in order.
  EXPECT_EQ(text.size(), std::string("earlier run\nout one\nerr one\nout two\nerr two\n").size()) << text;
  for (const char* id : {"one", "two"}) {
    const auto out = text.find(std::string("out ") + id + "\n");
    const auto err = text.find(std::string("err ") + id + "\n");
    EXPECT_NE(out, std::string::npos) << text;
    EXPECT_NE(err, std::string::npos) << text;
    EXPECT_LT(out, err) << text;
  }
}

TEST_F(ProcessTest, NullStreamsGiveEmptyInputAndSwallowOutput) {
  // The spec names no streams, so this is the default. The child reads its input, which has to end
  // at once for the run to finish.
  writeScenario(scenarios(), "quiet", {{"read_stdin", true}, {"stdout", "lost"}, {"stderr", "lost too"}});
  EXPECT_EQ(runToEnd(fake("quiet")), 0);
  EXPECT_EQ(lastRun()["stdin"], "");
}

TEST_F(ProcessTest, KillEndsASleepingChild) {
  writeScenario(scenarios(), "sleeper", {{"sleep_ms", 120000}});
  auto child = startProcess(fake("sleeper"));
  ASSERT_TRUE(child);
  EXPECT_GT(child->pid(), 0);
  child->kill();
  // By itself the child would sleep for 120 s; the kill is what brings this wait back early.
  const auto status = child->wait();
  ASSERT_TRUE(status);
  EXPECT_NE(*status, 0);
}

// The wait for a child's end returns when the child ends by itself, when it is killed, and when
// another thread calls it off while the child sleeps on; the exit status is still the child's.
TEST_F(ProcessTest, AnEndWaitReturnsAtTheEndOrWhenCalledOff) {
  writeScenario(scenarios(), "quick", {{"sleep_ms", 300}, {"exit", 3}});
  writeScenario(scenarios(), "sleeper", {{"sleep_ms", 120000}});
  enum class Ends { byItself, killed, calledOff };
  for (const Ends ends : {Ends::byItself, Ends::killed, Ends::calledOff}) {
    SCOPED_TRACE(static_cast<int>(ends));
    auto child = startProcess(fake(ends == Ends::byItself ? "quick" : "sleeper"));
    ASSERT_TRUE(child);
    auto end = EndWait::open(child->pid());
    ASSERT_TRUE(end) << end.error().message;
    // Acts after 100 ms, when the main thread is normally already waiting. For byItself it does
    // nothing, and the child ends after its 300 ms.
    std::jthread other([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      if (ends == Ends::killed) child->kill();
      if (ends == Ends::calledOff) (*end)->cancel();
    });
    (*end)->wait();
    // The thread uses the child and the wait by reference, so it has to be finished before either
    // is used here again.
    other.join();
    // A span of zero only asks: an empty optional means the child is still running, which is right
    // only for calledOff.
    const auto status = child->waitFor(std::chrono::milliseconds(0));
    ASSERT_TRUE(status);
    EXPECT_EQ(status->has_value(), ends != Ends::calledOff);
    if (ends == Ends::byItself) {
      EXPECT_EQ(status->value_or(-1), 3);
    }
    if (ends == Ends::calledOff) {
      (*end)->wait();  // called off for good: at once
      // Calling off the wait did not touch the child, which is still asleep and has to be ended
      // here.
      child->kill();
      ASSERT_TRUE(child->wait());
    }
  }
}

TEST_F(ProcessTest, StartFailuresAreValues) {
  // Each spec starts out complete and has one thing spoiled, so a refusal has a single cause.
  ProcessSpec missingPath = fake("unused");
  missingPath.program = tmp_.file(exeName("no-such-program"));
  ProcessSpec missingName = fake("unused");
  missingName.program = "kelm-no-such-program";
  ProcessSpec missingFolder = fake("unused");
  missingFolder.workDir = tmp_.file("no-such-folder");
  ProcessSpec pipedInput = fake("unused");
  pipedInput.in = Stdio::pipe();
  std::vector<const ProcessSpec*> refused{&missingPath, &missingName, &missingFolder};
  if (kWindows) refused.push_back(&pipedInput);  // an input stream to write exists on POSIX only
  for (const ProcessSpec* spec : refused) {
    const auto process = startProcess(*spec);
    EXPECT_FALSE(process) << spec->program;
    if (!process) {
      EXPECT_FALSE(process.error().message.empty());
    }
  }
  EXPECT_FALSE(Process().valid());
}

// Programs are found in absolute PATH entries only: never through an empty, relative or "."
// entry, which would all mean the current folder.
TEST_F(ProcessTest, FindProgramSearchesAbsolutePathEntriesOnly) {
  const std::string current = tmp_.file("current");
  const std::string found = tmp_.file("on path");
  const std::string later = tmp_.file("later");
  installFake(current, "kelm-in-current");
  installFake(current + "/rel", "kelm-in-relative");
  const std::string probe = installFake(found, "kelm-probe");
  installFake(later, "kelm-probe");
  installFake(found, "cmd.exe");

  const char sep = kWindows ? ';' : ':';
  test::ScopedEnv env;
  // On POSIX this reads rel::.:<on path>:<later>. The entries to be skipped come first, so a
  // search that honoured them would find the programs in the current folder. kelm-probe lies in
  // both absolute folders, and the earlier one must win.
  env.set("PATH", std::string("rel") + sep + sep + "." + sep + found + sep + later);
  // Without this change of folder the relative entries would not lead to the installed copies, and
  // the misses below would prove nothing.
  test::ScopedCurrentFolder cd(current);

  const auto hit = findProgram("kelm-probe");
  ASSERT_TRUE(hit) << hit.error().message;
  EXPECT_TRUE(sameFolder(*hit, probe)) << *hit;
  EXPECT_FALSE(findProgram("kelm-in-current"));
  EXPECT_FALSE(findProgram("kelm-in-relative"));
  EXPECT_FALSE(findProgram(exeName("kelm-in-current")));
  EXPECT_FALSE(findProgram(""));

  // A name with a separator is a path and is taken as it is.
  const std::string given = current + "/" + exeName("kelm-in-current");
  // The same program that the bare name did not find is accepted here, and the path comes back
  // unchanged.
  EXPECT_EQ(findProgram(given).value_or(""), given);

  // On Windows the system folder comes before PATH; elsewhere "cmd.exe" is an ordinary name.
  const auto cmd = findProgram("cmd.exe");
  ASSERT_TRUE(cmd) << cmd.error().message;
  EXPECT_EQ(sameFolder(*cmd, found + "/cmd.exe"), !kWindows) << *cmd;

  // Started by bare name, through the same search.
  ProcessSpec spec;
  spec.program = "kelm-probe";
  spec.args = {"by name"};
  // This block has no PATH, so the bare name has to be looked up in our own PATH, not the child's.
  spec.env = childEnv();
  EXPECT_EQ(runToEnd(spec), 0);
  EXPECT_EQ(lastRun()["name"], "kelm-probe");
}

}  // namespace
}  // namespace kelm::os
