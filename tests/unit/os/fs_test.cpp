#include "os/fs.h"

#include <gtest/gtest.h>

#include <thread>

#include "os_test_support.h"

namespace kelm::os {
namespace {

using test::TempDir;

TEST(Fs, Utf8PathsRoundTrip) {
  for (const char* text : {"plain", "Φωτογραφίες/μου", "a b/c.txt", "emoji \xF0\x9F\x93\xB7"})
    EXPECT_EQ(utf8Path(fsPath(text)), text);
}

TEST(Fs, WriteAndReadKeepBytesExactly) {
  TempDir tmp;
  const std::string file = tmp.file("Αρχείο με κενά.bin");
  const std::string bytes("line\r\nbare\nnul\0end\xff", 20);
  ASSERT_TRUE(writeFile(file, bytes));
  EXPECT_EQ(readFile(file).value_or(""), bytes);
  ASSERT_TRUE(writeFile(file, "short"));  // truncates
  EXPECT_EQ(readFile(file).value_or(""), "short");
  ASSERT_TRUE(writeFile(file, ""));
  EXPECT_EQ(readFile(file).value_or("x"), "");
}

TEST(Fs, KindsOfPaths) {
  TempDir tmp;
  const std::string folder = tmp.file("φάκελος/μέσα/βαθιά");
  ASSERT_TRUE(createDirs(folder));
  ASSERT_TRUE(createDirs(folder)) << "an existing folder is no failure";
  const std::string file = folder + "/f.txt";
  ASSERT_TRUE(writeFile(file, "x"));
  struct Case {
    std::string path;
    bool exists, directory, regular;
  } cases[] = {
      {folder, true, true, false},
      {file, true, false, true},
      {tmp.file("missing"), false, false, false},
      {file + "/below-a-file", false, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(pathExists(c.path), c.exists) << c.path;
    EXPECT_EQ(isDirectory(c.path), c.directory) << c.path;
    EXPECT_EQ(isRegularFile(c.path), c.regular) << c.path;
  }
  EXPECT_FALSE(createDirs(file + "/sub")) << "a file stands in the way";
}

TEST(Fs, FailuresNameThePath) {
  TempDir tmp;
  const std::string missing = tmp.file("nothing-here.txt");
  const auto read = readFile(missing);
  ASSERT_FALSE(read);
  EXPECT_NE(read.error().message.find(missing), std::string::npos) << read.error().message;
  EXPECT_FALSE(removeFile(missing));
  EXPECT_FALSE(writeFile(tmp.file("no-folder/x.txt"), "x"));
  EXPECT_FALSE(renamePath(missing, tmp.file("other.txt")));
  EXPECT_FALSE(appendFile(tmp.file("no-folder/x.log"), "x"));
}

TEST(Fs, RemoveAndRename) {
  TempDir tmp;
  const std::string tree = tmp.file("tree");
  ASSERT_TRUE(createDirs(tree + "/a/b"));
  ASSERT_TRUE(writeFile(tree + "/a/b/f", "x"));
  ASSERT_TRUE(removeAll(tree));
  EXPECT_FALSE(pathExists(tree));
  EXPECT_TRUE(removeAll(tree)) << "a missing tree is no failure";

  const std::string from = tmp.file("νέο.exe");
  const std::string to = tmp.file("παλιό.exe");
  ASSERT_TRUE(writeFile(from, "new"));
  ASSERT_TRUE(writeFile(to, "old"));
  ASSERT_TRUE(renamePath(from, to)) << "an existing target is replaced";
  EXPECT_EQ(readFile(to).value_or(""), "new");
  EXPECT_FALSE(pathExists(from));
  ASSERT_TRUE(removeFile(to));
  EXPECT_FALSE(pathExists(to));
}

TEST(Fs, AppendFileCreatesThenAppends) {
  TempDir tmp;
  const std::string log = tmp.file("kelm-update.log");
  ASSERT_TRUE(appendFile(log, "first\n"));
  ASSERT_TRUE(appendFile(log, "second\n"));
  EXPECT_EQ(readFile(log).value_or(""), "first\nsecond\n");
}

// Writer t's line: its number, a colon and a run of one letter whose length depends on t.
std::string threadLine(int t) {
  std::string line = std::to_string(t);
  line += ':';
  line.append(static_cast<std::size_t>(50 + t * 97), static_cast<char>('a' + t));
  return line;
}

// Each call is one write at the end of the file: lines of concurrent writers never mix.
TEST(Fs, AppendFileFromManyThreadsKeepsLinesWhole) {
  TempDir tmp;
  const std::string log = tmp.file("shared.log");
  constexpr int kThreads = 8;
  constexpr int kLines = 300;
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t) {
    writers.emplace_back([&log, t] {
      for (int i = 0; i < kLines; ++i) (void)appendFile(log, threadLine(t) + "\n");
    });
  }
  for (auto& w : writers) w.join();

  std::vector<int> perThread(kThreads, 0);
  const std::string text = readFile(log).value_or("");
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = text.find('\n', start);
    ASSERT_NE(end, std::string::npos);
    const std::string line = text.substr(start, end - start);
    start = end + 1;
    const int t = line[0] - '0';
    ASSERT_TRUE(t >= 0 && t < kThreads) << line;
    EXPECT_EQ(line, threadLine(t));
    ++perThread[static_cast<std::size_t>(t)];
  }
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(perThread[static_cast<std::size_t>(t)], kLines) << t;
}

}  // namespace
}  // namespace kelm::os
