#include "os/fs.h"

#include <gtest/gtest.h>

#include <thread>

#include "base/path.h"
#include "os/file.h"

#include "os_test_support.h"

namespace kelm::os {
namespace {

using test::TempDir;

TEST(Fs, Utf8PathsRoundTrip) {
  // The last text holds a character of four UTF-8 bytes, which takes a surrogate pair where paths
  // are UTF-16, as on Windows.
  for (const char* text : {"plain", "Φωτογραφίες/μου", "a b/c.txt", "emoji \xF0\x9F\x93\xB7"})
    EXPECT_EQ(utf8Path(fsPath(text)), text);
}

TEST(Fs, WriteAndReadKeepBytesExactly) {
  TempDir tmp;
  const std::string file = tmp.file("Αρχείο με κενά.bin");
  // The length is given because the text contains a nul, where a plain C string would end. The 20
  // bytes are the 19 written out and the literal's own closing nul. The mixed line ends must not
  // be translated, and \xff is not valid UTF-8, so the content has to be treated as raw bytes.
  const std::string bytes("line\r\nbare\nnul\0end\xff", 20);
  ASSERT_TRUE(writeFile(file, bytes));
  EXPECT_EQ(readFile(file).value_or(""), bytes);
  ASSERT_TRUE(writeFile(file, "short"));  // truncates
  EXPECT_EQ(readFile(file).value_or(""), "short");
  ASSERT_TRUE(writeFile(file, ""));
  // The fallback is "x" here because an empty one would let a failed read pass for an empty file.
  EXPECT_EQ(readFile(file).value_or("x"), "");
}

TEST(Fs, KindsOfPaths) {
  TempDir tmp;
  const std::string folder = tmp.file("φάκελος/μέσα/βαθιά");
  ASSERT_TRUE(createDirs(folder));
  ASSERT_TRUE(createDirs(folder)) << "an existing folder is no failure";
  const std::string file = folder + "/f.txt";
  ASSERT_TRUE(writeFile(file, "x"));
  // The last row asks for a path beneath a regular file. POSIX reports that with another error
  // than a missing name, yet all three checks must simply answer false.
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
  // The kind lets a caller treat a missing file apart from other failures without reading the
  // message.
  EXPECT_TRUE(read.error().is(ErrorKind::notFound)) << read.error().message;
  const auto removed = removeFile(missing);
  ASSERT_FALSE(removed);
  EXPECT_TRUE(removed.error().is(ErrorKind::notFound)) << removed.error().message;
  const auto folder = readFile(tmp.path());
  ASSERT_FALSE(folder);
  EXPECT_TRUE(folder.error().is(ErrorKind::io)) << "a folder is there: " << folder.error().message;
  EXPECT_FALSE(writeFile(tmp.file("no-folder/x.txt"), "x"));
  EXPECT_FALSE(renamePath(missing, tmp.file("other.txt")));
  EXPECT_FALSE(appendFile(tmp.file("no-folder/x.log"), "x"));
  ASSERT_TRUE(createDirs(tmp.file("empty-folder")));
  // The folder is empty because that is the hard case: std::filesystem::remove, for one, would
  // delete it, while a filled folder would be refused anyway.
  EXPECT_FALSE(removeFile(tmp.file("empty-folder"))) << "a folder is no file";
  EXPECT_TRUE(isDirectory(tmp.file("empty-folder")));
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

TEST(Fs, ListFolderSortsNamesAndFailsForAFile) {
  TempDir tmp;
  for (const char* name : {"β", "B", "a", "A.txt"}) tmp.write(name, "x");
  ASSERT_TRUE(createDirs(tmp.file("sub")));
  // The order is by bytes, not by alphabet or locale: A (0x41) and B (0x42) come before a (0x61)
  // and s (0x73), and the Greek letter, whose first byte is 0xCE, comes last. Folders are listed
  // along with files.
  EXPECT_EQ(listFolder(tmp.path()).value_or(std::vector<std::string>{}),
            (std::vector<std::string>{"A.txt", "B", "a", "sub", "β"}));
  EXPECT_FALSE(listFolder(tmp.file("a")));
  EXPECT_FALSE(listFolder(tmp.file("missing")));
}

TEST(Fs, RemoveAllButKeepsWhatTheRuleTakesAndFailsForAFolderNotThere) {
  TempDir dir;
  dir.write("tree/data/orders.json", "{}");
  dir.write("tree/shop.sqlite", "db");
  dir.write("tree/public/index.php", "page");
  dir.write("tree/VERSION", "1.6.0");
  ASSERT_TRUE(
      removeAllBut(dir.file("tree"), [](std::string_view name) { return name == "data" || name == "shop.sqlite"; }));
  EXPECT_EQ(listFolder(dir.file("tree")).value_or(std::vector<std::string>{}),
            (std::vector<std::string>{"data", "shop.sqlite"}));
  EXPECT_EQ(dir.read("tree/data/orders.json"), "{}");
  EXPECT_FALSE(removeAllBut(dir.file("missing"), [](std::string_view) { return false; }));
}

TEST(Fs, CopyTreeTakesTopLevelEntriesByTheRule) {
  TempDir tmp;
  const std::string source = tmp.file("source");
  // Each file contains its own relative path, so the comparison after the copy also shows that no
  // file landed in another's place.
  for (const char* name : {"index.php", "data/kelm.sqlite", "lib/data/kept.txt", "lib/deep/er/x.bin"})
    ASSERT_TRUE(createDirs(parentPath(joinPath(source, name))) && writeFile(joinPath(source, name), name));
  const std::string copy = tmp.file("copy");
  ASSERT_TRUE(createDirs(copy) && writeFile(copy + "/old.txt", "stays")) << "nothing in the destination is removed";
  // The rule is asked about top-level names only. The folder data is left out with all it holds,
  // while lib/data/kept.txt is copied although its folder has the same name.
  ASSERT_TRUE(copyTree(source, copy, [](const std::string& name) { return name != "data"; }));
  for (const char* name : {"index.php", "lib/data/kept.txt", "lib/deep/er/x.bin"})
    EXPECT_EQ(readFile(joinPath(copy, name)).value_or(""), name);
  EXPECT_FALSE(pathExists(copy + "/data"));
  EXPECT_EQ(readFile(copy + "/old.txt").value_or(""), "stays");
  // A missing source is a failure here, whereas removeAll() accepts a missing tree.
  EXPECT_FALSE(copyTree(tmp.file("missing"), tmp.file("copy2")));
}

TEST(Fs, WriteFileAtomicReplacesWholeOrLeavesTheOld) {
  TempDir tmp;
  const std::string file = tmp.file("finish.bat");
  ASSERT_TRUE(writeFileAtomic(file, "first"));
  ASSERT_TRUE(writeFileAtomic(file, "second, longer"));
  EXPECT_EQ(readFile(file).value_or(""), "second, longer");
  EXPECT_FALSE(pathExists(file + ".partial"));

  // A folder in the way: the rename fails, the partial file goes, the folder stays as it was.
  const std::string folder = tmp.file("busy");
  ASSERT_TRUE(createDirs(folder + "/inside"));
  EXPECT_FALSE(writeFileAtomic(folder, "x"));
  EXPECT_FALSE(pathExists(folder + ".partial"));
  EXPECT_TRUE(isDirectory(folder + "/inside"));
  // The parent folder is not created on the way; the write fails instead.
  EXPECT_FALSE(writeFileAtomic(tmp.file("no-folder/x"), "x"));
}

// The filled form: what fills or places the file may fail after part of it is written; the old
// bytes stay and nothing is left under the partial name.
TEST(Fs, WriteFileAtomicByAFillIsWholeOrNothing) {
  TempDir tmp;
  const std::string file = tmp.file("kelm.sqlite");
  ASSERT_TRUE(writeFile(file, "old"));
  // Writes something before it fails, so that there is a real partial file to clear away.
  const auto half = [](const std::string& partial) -> Result<> {
    (void)writeFile(partial, "half");
    return fail("cut short");
  };
  const auto whole = [](const std::string& partial) { return writeFile(partial, "new"); };
  // Fails without touching the partial file, so clearing it away falls to writeFileAtomic()
  // itself.
  const auto refuse = [](const std::string&, std::string_view) -> Result<> { return fail("refused"); };
  EXPECT_FALSE(writeFileAtomic(file, half));
  EXPECT_FALSE(writeFileAtomic(file, whole, refuse));
  EXPECT_EQ(readFile(file).value_or(""), "old");
  EXPECT_FALSE(pathExists(file + ".partial"));

  std::string placed;
  // A place step does the move itself. It reads the partial file first, because after the rename
  // that name is gone.
  const auto place = [&placed](const std::string& partial, std::string_view path) {
    placed = readFile(partial).value_or("");
    return renamePath(partial, path);
  };
  ASSERT_TRUE(writeFileAtomic(file, whole, place));
  EXPECT_EQ(placed, "new") << "the place step gets the whole partial file";
  EXPECT_EQ(readFile(file).value_or(""), "new");
}

TEST(File, ReadAtReadsExactlyOrFails) {
  TempDir tmp;
  tmp.write("f.bin", "0123456789");
  auto file = File::openRead(tmp.file("f.bin"));
  ASSERT_TRUE(file);
  EXPECT_EQ(file->size().value_or(0), 10u);
  // The file has 10 bytes. Offset 7 with size 3 ends exactly at its end and succeeds; offset 8
  // with size 3 finds only two bytes and must fail, not return them. A read of size 0 succeeds
  // with nothing. The last offset, 2147483648, is one more than a signed 32-bit number can hold.
  struct Case {
    std::uint64_t offset;
    std::size_t size;
    const char* bytes;  // nullptr: a failure
  } cases[] = {{0, 3, "012"},    {7, 3, "789"},         {4, 0, ""}, {2, 1, "2"}, {8, 3, nullptr},
               {10, 1, nullptr}, {1u << 31, 1, nullptr}};
  for (const auto& c : cases) {
    // The buffer's size is the number of bytes asked for. After a failed read its content is left
    // unchecked.
    std::string buffer(c.size, '?');
    const auto read = file->readAt(c.offset, buffer);
    EXPECT_EQ(static_cast<bool>(read), c.bytes != nullptr) << c.offset;
    if (c.bytes && read) {
      EXPECT_EQ(buffer, c.bytes) << c.offset;
    }
  }
}

// Deeper than the classic 260 characters of a Windows path: every step of the vocabulary works there.
TEST(Fs, PathsLongerThanTheClassicLimit) {
  TempDir tmp;
  std::string deep = tmp.file("long");
  while (deep.size() < 300) deep = joinPath(deep, "φάκελος-με-μακρύ-όνομα");
  const std::string file = joinPath(deep, "index.php");
  ASSERT_GT(file.size(), 300u);
  ASSERT_TRUE(createDirs(deep));
  ASSERT_TRUE(writeFile(file, "<?php"));
  EXPECT_EQ(readFile(file).value_or(""), "<?php");
  ASSERT_TRUE(writeFileAtomic(file, "<?php // 2"));
  ASSERT_TRUE(copyTree(tmp.file("long"), tmp.file("copy")));
  // Puts the part of the path below "long" behind "copy", which gives the same file inside the
  // copied tree.
  const std::string copied = tmp.file("copy") + file.substr(tmp.file("long").size());
  EXPECT_EQ(readFile(copied).value_or(""), "<?php // 2");
  EXPECT_EQ(entryKind(copied).value_or(EntryKind::missing), EntryKind::file);
  ASSERT_TRUE(removeAll(tmp.file("long")));
  EXPECT_FALSE(pathExists(tmp.file("long")));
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
  // Writer 0 has 50 letters a and writer 7 has 50 + 7 * 97 = 729 letters h, so a cut or mixed line
  // differs from what is expected in its length or its letters.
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
      // The result is dropped because a lost append shows up in the counts at the end. The newline
      // goes in the same call as the line; as a second call it could land after another writer's
      // text.
      for (int i = 0; i < kLines; ++i) (void)appendFile(log, threadLine(t) + "\n");
    });
  }
  for (auto& w : writers) w.join();

  std::vector<int> perThread(kThreads, 0);
  const std::string text = readFile(log).value_or("");
  for (std::size_t start = 0; start < text.size();) {
    // Text after the last newline would be a torn line, so a missing newline ends the test.
    const std::size_t end = text.find('\n', start);
    ASSERT_NE(end, std::string::npos);
    const std::string line = text.substr(start, end - start);
    start = end + 1;
    // One digit is enough while there are fewer than ten writers. An empty line gives '\0' here
    // and so t = -48, which the next check rejects before t is used as an index.
    const int t = line[0] - '0';
    ASSERT_TRUE(t >= 0 && t < kThreads) << line;
    EXPECT_EQ(line, threadLine(t));
    ++perThread[static_cast<std::size_t>(t)];
  }
  // The order in which writers take turns is left open; only the number of whole lines from each
  // is fixed.
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(perThread[static_cast<std::size_t>(t)], kLines) << t;
}

}  // namespace
}  // namespace kelm::os
