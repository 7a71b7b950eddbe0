/*
 * Runs the zip reader on prepared archive files and checks the listing, the streamed data and the
 * exact error texts. Most tests take the same path: open an archive, assert that it opened, find
 * an entry with entryNamed and drain it with readAll, which folds failures of opening and reading
 * into one string. Damage to a whole archive shows up at open, while damage to one entry leaves
 * the archive open and shows up only when that entry is used. Entries are passed by reference, so
 * the archive has to stay alive while a test works with them.
 */
#include "archive/zip_reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "unit/archive/archive_fixture.h"

namespace kelm {
namespace {

using testing::testArchive;

// On a read failure, data keeps the bytes that came before it; on a failure to open the entry it
// is empty.
struct ReadResult {
  std::string data;
  std::string error;  // empty when the stream ended cleanly
};

ReadResult readAll(ZipArchive& archive, const ZipEntry& entry, std::size_t chunk) {
  auto stream = archive.openEntry(entry);
  // An open failure goes into the same field as a read failure, so the table in EntryDataFailures
  // need not say at which of the two steps a message arises.
  if (!stream) return {"", stream.error().message};
  ReadResult out;
  std::vector<char> buffer(chunk);
  for (;;) {
    auto n = stream->read(buffer);
    if (!n) {
      out.error = n.error().message;
      return out;
    }
    // A read of 0 bytes marks the end. The failure check has to come first, because *n is valid
    // only when the read succeeded.
    if (*n == 0) return out;
    // Only the first *n bytes belong to this read; the rest of the buffer may be left from an
    // earlier one. With a chunk of 7, the 12 bytes of "stored bytes" need at least two reads.
    out.data.append(buffer.data(), *n);
  }
}

// Gives the first entry of that name, so a later duplicate cannot be reached through it.
const ZipEntry& entryNamed(const ZipArchive& archive, const std::string& name) {
  for (const auto& e : archive.entries())
    if (e.name == name) return e;
  // There is no entry to refer to, so the lookup throws, and the test framework reports that as a
  // failure of the running test.
  throw std::runtime_error("no entry " + name);
}

std::vector<std::string> namesOf(const ZipArchive& archive) {
  std::vector<std::string> names;
  for (const auto& e : archive.entries()) names.push_back(e.name);
  return names;
}

TEST(ZipReader, ListsEntriesInCentralDirectoryOrderWithNamesAsStored) {
  auto archive = ZipArchive::open(testArchive("climb.zip"));
  ASSERT_TRUE(archive) << archive.error().message;
  // Names come back untouched: "a/../../x.txt" is not shortened to "../x.txt", and the backslash
  // in "..\\y.txt" stays. Code that makes paths of them has to expect both.
  EXPECT_EQ(namesOf(*archive),
            (std::vector<std::string>{"../x.txt", "a/../../x.txt", "..\\y.txt", "ok.txt", "a/..b.txt", "../dest-evil/x.txt"}));
}

TEST(ZipReader, ReadsZip64RecordsAndExtraFields) {
  auto archive = ZipArchive::open(testArchive("zip64.zip"));
  ASSERT_TRUE(archive) << archive.error().message;
  ASSERT_EQ(namesOf(*archive), (std::vector<std::string>{"one.txt", "dir/two.bin", "three.txt"}));
  std::string two;
  // All 256 byte values ten times over, 2560 bytes. They include zero bytes, so the comparison
  // must go by length and not stop at a terminator.
  for (int i = 0; i < 10; ++i)
    for (int b = 0; b < 256; ++b) two += static_cast<char>(b);
  std::string one;
  for (int i = 0; i < 50; ++i) one += "first zip64 entry\n";
  const std::map<std::string, std::string> expected = {
      {"one.txt", one}, {"dir/two.bin", two}, {"three.txt", "only the offset is in the extra field"}};
  for (const auto& [name, data] : expected) {
    const ZipEntry& e = entryNamed(*archive, name);
    // The listed size is checked apart from the data, since it is known before anything is read.
    EXPECT_EQ(e.uncompressedSize, data.size()) << name;
    auto got = readAll(*archive, e, 4096);
    EXPECT_EQ(got.error, "") << name;
    EXPECT_EQ(got.data, data) << name;
  }
}

TEST(ZipReader, DirectoryFlagFollowsTrailingSlashAndTheMakingSystemsAttributes) {
  auto archive = ZipArchive::open(testArchive("attr_dirs.zip"));
  ASSERT_TRUE(archive) << archive.error().message;
  const std::map<std::string, bool> expected = {
      {"dosdir", true},     // MS-DOS attribute 0x10
      {"unixdir", true},    // Unix directory type
      {"unixfile", false},  // Unix regular file; the low byte's 0x10 is not read for Unix archives
      {"dosfile", false},
      {"link", false},      // a symbolic link is an ordinary file here
      {"dosdir/inner.txt", false},
  };
  // None of these names ends in a slash, so a true value here can come only from the attributes.
  // The "./" entry below covers the slash rule.
  for (const auto& [name, isDir] : expected) EXPECT_EQ(entryNamed(*archive, name).isDirectory, isDir) << name;

  auto slash = ZipArchive::open(testArchive("dot_dir.zip"));
  ASSERT_TRUE(slash);
  EXPECT_TRUE(entryNamed(*slash, "./").isDirectory);
}

TEST(ZipReader, StreamsStoredAndDeflatedDataWithAnyBufferSize) {
  auto archive = ZipArchive::open(testArchive("mixed.zip"));
  ASSERT_TRUE(archive) << archive.error().message;
  std::string deflated;
  for (int i = 0; i < 1000; ++i) deflated += "deflated ";
  // The sizes run from one byte to 4 MiB. At 7 bytes the 9000 bytes of deflated text need at least
  // 1286 reads, so the stream must carry its state from one call to the next.
  for (std::size_t chunk : {std::size_t{1}, std::size_t{7}, std::size_t{65536}, std::size_t{4 << 20}}) {
    EXPECT_EQ(readAll(*archive, entryNamed(*archive, "stored.txt"), chunk).data, "stored bytes") << chunk;
    EXPECT_EQ(readAll(*archive, entryNamed(*archive, "deflated.txt"), chunk).data, deflated) << chunk;
    EXPECT_EQ(readAll(*archive, entryNamed(*archive, "empty.txt"), chunk).data, "") << chunk;
    for (const char* big : {"big.bin", "big-stored.bin"}) {
      if (chunk == 1) continue;  // byte by byte through megabytes says nothing new
      auto got = readAll(*archive, entryNamed(*archive, big), chunk);
      EXPECT_EQ(got.error, "") << big << " " << chunk;
      // The contents are not compared here; the empty error stands in for that, because a wrong
      // checksum is reported at the end of the data.
      EXPECT_EQ(got.data.size(), entryNamed(*archive, big).uncompressedSize) << big << " " << chunk;
    }
  }
}

TEST(ZipReader, StreamStaysAtItsEndOrItsFailure) {
  auto archive = ZipArchive::open(testArchive("crc.zip"));
  ASSERT_TRUE(archive);
  std::vector<char> buffer(1024);

  auto good = archive->openEntry(entryNamed(*archive, "a.txt"));
  ASSERT_TRUE(good);
  // This read has to take all of a.txt: the entry must fit into 1024 bytes, or the reads below
  // would bring data and not 0.
  ASSERT_TRUE(good->read(buffer));
  for (int i = 0; i < 2; ++i) {
    auto n = good->read(buffer);
    ASSERT_TRUE(n);
    EXPECT_EQ(*n, 0u);
  }

  auto bad = archive->openEntry(entryNamed(*archive, "c.txt"));
  ASSERT_TRUE(bad);
  auto first = bad->read(buffer);
  ASSERT_TRUE(first);  // the data comes first; the checksum is known only at the end
  // The second round shows that the failure is remembered. If the stream answered 0 after failing
  // once, a caller that reads on would take it for a clean end.
  for (int i = 0; i < 2; ++i) {
    auto n = bad->read(buffer);
    ASSERT_FALSE(n);
    EXPECT_EQ(n.error().message, "zip: checksum error: c.txt");
  }
}

TEST(ZipReader, EntryDataFailures) {
  struct Case {
    const char* archive;
    const char* entry;
    const char* error;
  };
  const Case cases[] = {
      {"crc.zip", "c.txt", "zip: checksum error: c.txt"},
      {"size_short.zip", "s.txt", "zip: size mismatch: s.txt"},
      {"size_long.zip", "s.txt", "zip: size mismatch: s.txt"},
      {"lzma.zip", "packed.txt", "zip: unsupported compression method 14: packed.txt"},
      {"damaged_data.zip", "d.txt", "zip: damaged compressed data: d.txt (invalid block type)"},
      {"bad_local.zip", "a.txt", "zip: damaged local header: a.txt"},
      {"encrypted.zip", "secret.txt", "zip: encrypted entries are not supported: secret.txt"},
  };
  for (const auto& c : cases) {
    auto archive = ZipArchive::open(testArchive(c.archive));
    // The archive itself must open, which shows that the trouble lies in the entry alone.
    ASSERT_TRUE(archive) << c.archive << ": " << archive.error().message;
    EXPECT_EQ(readAll(*archive, entryNamed(*archive, c.entry), 4096).error, c.error) << c.archive;
  }
}

TEST(ZipReader, ArchiveFailures) {
  struct Case {
    const char* archive;
    const char* error;
  };
  const Case cases[] = {
      {"not_zip.zip", "zip: not a valid zip file"},
      {"truncated.zip", "zip: not a valid zip file"},
      {"zero_bytes.zip", "zip: not a valid zip file"},
      {"count_beyond_directory.zip", "zip: damaged central directory"},
      {"directory_beyond_end.zip", "zip: not a valid zip file"},
      {"multi_disk.zip", "zip: archives on several disks are not supported"},
  };
  for (const auto& c : cases) {
    auto archive = ZipArchive::open(testArchive(c.archive));
    ASSERT_FALSE(archive) << c.archive;
    EXPECT_EQ(archive.error().message, c.error) << c.archive;
  }

  auto missing = ZipArchive::open(testArchive("no-such-archive.zip"));
  ASSERT_FALSE(missing);
  // Only the start of the message is fixed, so the test does not depend on what follows it.
  EXPECT_TRUE(missing.error().message.starts_with("zip: cannot open ")) << missing.error().message;
}

TEST(ZipReader, EmptyArchiveAndCommentedArchive) {
  auto empty = ZipArchive::open(testArchive("empty.zip"));
  ASSERT_TRUE(empty) << empty.error().message;
  // An archive with no entries is valid and must not be taken for a file that is no zip.
  EXPECT_TRUE(empty->entries().empty());

  auto commented = ZipArchive::open(testArchive("mixed.zip"));  // carries an archive comment
  ASSERT_TRUE(commented) << commented.error().message;
  // The comment lies behind the end record, so that record is not at a fixed distance from the end
  // of the file and has to be searched for.
  EXPECT_EQ(commented->entries().size(), 8u);
}

}  // namespace
}  // namespace kelm
