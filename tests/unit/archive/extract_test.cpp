#include "archive/extract.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "base/platform.h"
#include "unit/archive/archive_fixture.h"

namespace kelm {
namespace {

using testing::readBytes;
using testing::testArchive;
using testing::treeOf;
using testing::utf8;
using testing::writeBytes;
namespace fs = std::filesystem;

enum class Variant { unzip, unzipInto };

Result<> run(Variant v, const std::string& archive, const fs::path& dest) {
  return v == Variant::unzip ? unzip(archive, utf8(dest)) : unzipInto(archive, utf8(dest));
}

// Every extraction goes into root/out/dest beside a file of its own (root/out/keep.txt); the whole
// tree under root is compared afterwards, so any write beside or above the destination shows.
class Extract : public testing::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    fs::create_directories(root() / "out");
    writeBytes(root() / "out" / "keep.txt", "keep");
  }
  fs::path dest() const { return root() / "out" / "dest"; }

  // The tree under root, expected as the destination's entries plus what was there before.
  std::set<std::string> expectedTree(const std::set<std::string>& inDest, bool destExists = true) const {
    std::set<std::string> out = {"out/", "out/keep.txt"};
    if (destExists) out.insert("out/dest/");
    for (const auto& e : inDest) out.insert("out/dest/" + e);
    return out;
  }
};

struct Case {
  const char* archive;
  Variant variant;
  std::set<std::string> tree;  // under the destination; folders end in "/"
  const char* error;           // nullptr: success; a text ending in "*" is a prefix
};

void checkError(const Result<>& r, const char* error, const std::string& label) {
  if (error == nullptr) {
    EXPECT_TRUE(r) << label << ": " << r.error().message;
    return;
  }
  ASSERT_FALSE(r) << label;
  std::string want = error;
  if (want.ends_with("*"))
    EXPECT_TRUE(r.error().message.starts_with(want.substr(0, want.size() - 1))) << label << ": " << r.error().message;
  else
    EXPECT_EQ(r.error().message, want) << label;
}

// Windows file names ignore case: there "Data/x" lands in the folder "data" made before it.
const std::set<std::string> kUpdateAll = {
    "data/", "data/app.sqlite", "data/x", kWindows ? "data/x" : "Data/", kWindows ? "data/x" : "Data/x", "public/", "public/data/", "public/data/x",
    "dataset/", "dataset/x", "notes.sqlite.bak", "public/db/", "public/db/orders.SQLITE", "x.SQLite",
    "x.sqlite-wal", "app/", "app/index.php"};
const std::set<std::string> kUpdateFiltered = {
    "Data/", "Data/x", "public/", "public/data/", "public/data/x", "dataset/", "dataset/x",
    "notes.sqlite.bak", "x.sqlite-wal", "app/", "app/index.php"};

TEST_F(Extract, TreesAndFailures) {
  const Case cases[] = {
      // Names that climb out are skipped silently, also past a sibling that shares the prefix.
      {"climb.zip", Variant::unzip, {"ok.txt", "a/", "a/..b.txt"}, nullptr},
      {"climb.zip", Variant::unzipInto, {"ok.txt", "a/", "a/..b.txt"}, nullptr},
      // Rooted names are relative to the destination, "/" and "\\" alike.
      {"rooted.zip", Variant::unzip, {"x.txt", "y.txt", "z/", "z/w.txt"}, nullptr},
      {"rooted.zip", Variant::unzipInto, {"x.txt", "y.txt", "z/", "z/w.txt"}, nullptr},
      // "./" is the destination itself; "a/../b.txt" lands as b.txt.
      {"dot_dir.zip", Variant::unzip, {"b.txt", "c.txt"}, nullptr},
      {"nested.zip", Variant::unzip, {"a/", "a/b/", "a/b/c.txt"}, nullptr},
      {"nested.zip", Variant::unzipInto, {"a/", "a/b/", "a/b/c.txt"}, nullptr},
      // Devices, data streams and names Windows would shorten are skipped on every system.
      {"windows_names.zip", Variant::unzip, {"ok.txt", "console.txt", "COM10", "com0", "nulx", "lpt/", "lpt/x.txt"}, nullptr},
      {"windows_names.zip", Variant::unzipInto, {"ok.txt", "console.txt", "COM10", "com0", "nulx", "lpt/", "lpt/x.txt"}, nullptr},
      {"backslash.zip", Variant::unzip, {"dir/", "dir/sub/", "dir/sub/f.txt"}, nullptr},
      {"update.zip", Variant::unzip, kUpdateAll, nullptr},
      {"update.zip", Variant::unzipInto, kUpdateFiltered, nullptr},
      {"data_file.zip", Variant::unzipInto, {"keep.txt"}, nullptr},
      // The filter judges the path written, not the name as stored.
      {"update_sneaky.zip", Variant::unzip, {"data/", "data/x", "data/y", "data/z", "db/", "db/x.sqlite", "ok.txt"}, nullptr},
      {"update_sneaky.zip", Variant::unzipInto, {"ok.txt"}, nullptr},
      {"zip64.zip", Variant::unzip, {"one.txt", "dir/", "dir/two.bin", "three.txt"}, nullptr},
      {"attr_dirs.zip", Variant::unzip, {"dosdir/", "dosdir/inner.txt", "unixdir/", "unixfile", "dosfile", "link"}, nullptr},
      // A file entry that resolves to the destination stops the work when its target is opened.
      {"self_file.zip", Variant::unzip, {"first.txt"}, "open *"},
      {"self_file.zip", Variant::unzipInto, {"first.txt"}, "open *"},
      // Entries before a failing one stay, and so does the partly written file.
      {"crc.zip", Variant::unzip, {"a.txt", "b.txt", "c.txt"}, "zip: checksum error: c.txt"},
      {"crc.zip", Variant::unzipInto, {"a.txt", "b.txt", "c.txt"}, "zip: checksum error: c.txt"},
      {"size_short.zip", Variant::unzip, {"s.txt"}, "zip: size mismatch: s.txt"},
      {"damaged_data.zip", Variant::unzip, {"d.txt"}, "zip: damaged compressed data: d.txt*"},
      // The stream is opened before the target file, so nothing is created for the failing entry.
      {"lzma.zip", Variant::unzip, {"ok.txt"}, "zip: unsupported compression method 14: packed.txt"},
  };
  for (const auto& c : cases) {
    std::string label = std::string(c.archive) + (c.variant == Variant::unzip ? " unzip" : " unzipInto");
    fs::remove_all(dest());
    checkError(run(c.variant, testArchive(c.archive), dest()), c.error, label);
    EXPECT_EQ(treeOf(root()), expectedTree(c.tree)) << label;
  }
}

// The bytes mixed.zip's file entries declare together.
constexpr std::uint64_t kMixedBytes = 12 + 9000 + (3u << 20) + 17 + (2u << 20) + 5 + 5 + 6;

TEST_F(Extract, ArchivesPastTheLimitsWriteNothing) {
  const struct {
    const char* archive;
    Variant variant;
    ExtractLimits limits;
    std::string error;  // a text ending in "*" is a prefix
  } cases[] = {
      {"bomb.zip", Variant::unzip, {}, "zip: the entries unpack to 8388608 bytes, more than 200 times the archive's *"},
      {"bomb.zip",
       Variant::unzipInto,
       {},
       "zip: the entries unpack to 8388608 bytes, more than 200 times the archive's *"},
      {"declared_huge.zip", Variant::unzip, {}, "zip: the entries unpack to 3221225472 bytes, more than 2147483648"},
      {"mixed.zip",
       Variant::unzip,
       {kMixedBytes - 1, kExtractMaxRatio},
       "zip: the entries unpack to " + std::to_string(kMixedBytes) + " bytes, more than " +
           std::to_string(kMixedBytes - 1)},
      {"mixed.zip",
       Variant::unzipInto,
       {kExtractCeiling, 1},
       "zip: the entries unpack to " + std::to_string(kMixedBytes) + " bytes, more than 1 times the archive's *"},
  };
  for (const auto& c : cases) {
    const std::string label = std::string(c.archive) + (c.variant == Variant::unzip ? " unzip" : " unzipInto");
    const std::string archive = testArchive(c.archive);
    const auto r = c.variant == Variant::unzip ? unzip(archive, utf8(dest()), c.limits)
                                               : unzipInto(archive, utf8(dest()), c.limits);
    checkError(r, c.error.c_str(), label);
    EXPECT_EQ(treeOf(root()), expectedTree({}, false)) << label;
  }
}

TEST_F(Extract, ArchivesAtTheirLimitsUnpack) {
  ASSERT_TRUE(unzip(testArchive("mixed.zip"), utf8(dest()), {kMixedBytes, 2}));
  EXPECT_EQ(fs::file_size(dest() / "big.bin"), 3u * 1024 * 1024 + 17);
  ASSERT_TRUE(unzip(testArchive("bomb.zip"), utf8(dest() / "bomb"), {kExtractCeiling, 2000}));
  EXPECT_EQ(fs::file_size(dest() / "bomb" / "zeros.bin"), 8u << 20);
}

TEST_F(Extract, ArchiveThatCannotBeOpenedCreatesNothing) {
  const Case cases[] = {
      {"not_zip.zip", Variant::unzip, {}, "zip: not a valid zip file"},
      {"not_zip.zip", Variant::unzipInto, {}, "zip: not a valid zip file"},
      {"truncated.zip", Variant::unzip, {}, "zip: not a valid zip file"},
      {"no-such-archive.zip", Variant::unzip, {}, "zip: cannot open *"},
  };
  for (const auto& c : cases) {
    checkError(run(c.variant, testArchive(c.archive), dest()), c.error, c.archive);
    EXPECT_EQ(treeOf(root()), expectedTree({}, false)) << c.archive;
  }
}

TEST_F(Extract, OnlyUnzipCreatesTheDestinationItself) {
  ASSERT_TRUE(unzipInto(testArchive("empty.zip"), utf8(dest())));
  EXPECT_FALSE(fs::exists(dest()));
  ASSERT_TRUE(unzipInto(testArchive("only_data.zip"), utf8(dest())));  // every entry filtered out
  EXPECT_FALSE(fs::exists(dest()));

  ASSERT_TRUE(unzip(testArchive("empty.zip"), utf8(dest() / "deeper")));
  EXPECT_TRUE(fs::is_directory(dest() / "deeper"));
}

TEST_F(Extract, ContentsAreWrittenWholeAndReplaceExistingFiles) {
  fs::create_directories(dest());
  writeBytes(dest() / "twice.txt", "an older and much longer content");
  writeBytes(dest() / "unrelated.txt", "left alone");
  ASSERT_TRUE(unzip(testArchive("mixed.zip"), utf8(dest())));

  std::string deflated;
  for (int i = 0; i < 1000; ++i) deflated += "deflated ";
  EXPECT_EQ(readBytes(dest() / "stored.txt"), "stored bytes");
  EXPECT_EQ(readBytes(dest() / "deflated.txt"), deflated);
  EXPECT_EQ(readBytes(dest() / "empty.txt"), "");
  EXPECT_EQ(readBytes(dest() / "empty-stored.txt"), "");
  EXPECT_EQ(fs::file_size(dest() / "big.bin"), 3u * 1024 * 1024 + 17);
  EXPECT_EQ(fs::file_size(dest() / "big-stored.bin"), 2u * 1024 * 1024 + 5);
  EXPECT_EQ(readBytes(dest() / "twice.txt"), "second");  // the later entry wins
  EXPECT_EQ(readBytes(dest() / "unrelated.txt"), "left alone");
}

TEST_F(Extract, LinkEntriesBecomeOrdinaryFiles) {
  ASSERT_TRUE(unzip(testArchive("attr_dirs.zip"), utf8(dest())));
  EXPECT_FALSE(fs::is_symlink(dest() / "link"));
  EXPECT_EQ(readBytes(dest() / "link"), "../../outside");
}

TEST_F(Extract, UncleanDestinationIsCleanedFirst) {
  for (const std::string suffix : {"/", "/./", "//"}) {
    fs::remove_all(dest());
    std::string d = utf8(dest()) + suffix;
    ASSERT_TRUE(unzip(testArchive("climb.zip"), d)) << suffix;
    EXPECT_EQ(treeOf(root()), expectedTree({"ok.txt", "a/", "a/..b.txt"})) << suffix;
    ASSERT_TRUE(unzipInto(testArchive("nested.zip"), utf8(dest() / "sub" / "..") + suffix)) << suffix;
    EXPECT_TRUE(fs::exists(dest() / "a" / "b" / "c.txt")) << suffix;
  }
}

}  // namespace
}  // namespace kelm
