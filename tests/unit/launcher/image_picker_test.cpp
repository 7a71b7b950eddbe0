/*
 * Follows picked images from the picker's reply to the copies handed on. The reply is read as JSON
 * or, failing that, as lines of text; stagePickedImages then filters the paths by extension,
 * numbers them, copies them into an emptied folder and checks the first bytes of each copy. Files
 * that fail after numbering leave a gap and a line in the log. The staging tests redirect the temp
 * folder and the log, so nothing outside their own folders is touched.
 */
#include "launcher/image_picker.h"

#include <gtest/gtest.h>

#include "base/path.h"
#include "launcher/notices.h"
#include "os/env.h"
#include "os/fs.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace kelm {
namespace {

using test::ScopedEnv;
using test::TempDir;

// The first bytes of real files of each kind, then a text to tell the copies apart.
using namespace std::string_view_literals;  // the heads hold NUL bytes

std::string jpeg(std::string_view rest) {
  return std::string("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00"sv) + std::string(rest);
}
std::string png(std::string_view rest) {
  // The \r before IHDR is no line end but the byte 13, the length of that chunk.
  return std::string("\x89PNG\r\n\x1A\n\x00\x00\x00\rIHDR"sv) + std::string(rest);
}
std::string webp(std::string_view rest) { return std::string("RIFF\x24\x00\x00\x00WEBPVP8 "sv) + std::string(rest); }

// Reuses one file name, so each call replaces the bytes of the one before.
std::vector<std::string> readWith(const TempDir& dir, const std::string& bytes) {
  dir.write("pick.json", bytes);
  return readPickJSON(dir.file("pick.json"));
}

TEST(ReadPickJSON, Forms) {
  using V = std::vector<std::string>;
  TempDir dir;
  struct Case {
    std::string bytes;
    V entries;
  } cases[] = {
      {R"(["C:\\a.jpg", " C:\\b.png ", ""])", V{"C:\\a.jpg", "C:\\b.png"}},
      {" \n[\"C:\\\\a.jpg\", null]\r\n", V{"C:\\a.jpg"}},
      {"null", V{}},
      {"[]", V{}},
      {R"(["  ", "\t"])", V{}},
      {R"("  C:\\only.jpg ")", V{"C:\\only.jpg"}},
      {"\"C:\\\\bad\xFF.jpg\"", V{"C:\\bad\xEF\xBF\xBD.jpg"}},
      {R"(["C:\\a.jpg", 7])", V{R"(["C:\\a.jpg", 7])"}},
      {R"("   ")", V{R"("   ")"}},
      {"C:\\a.jpg\r\nC:\\b.jpg\r\n\r\n", V{"C:\\a.jpg", "C:\\b.jpg"}},
      {"\xEF\xBB\xBF[\"C:\\\\a.jpg\"]", V{"[\"C:\\\\a.jpg\"]"}},
      {std::string("C\0:\0\\\0a\0.\0j\0p\0g\0\r\0\n\0", 18), V{"C:\\a.jpg"}},
      {"", V{}},
      {"{\"a\":1}", V{"{\"a\":1}"}},
      {"[\"a\"] trailing", V{"[\"a\"] trailing"}},
  };
  // Each row goes through the file and directly through pickEntries, which must agree. JSON counts
  // only if it holds strings and nulls: the 7 in a list makes the whole text one plain line,
  // brackets included. A byte order mark has the same effect, though the mark itself is removed.
  // Inside accepted JSON an invalid byte becomes U+FFFD.
  for (const auto& c : cases) {
    EXPECT_EQ(readWith(dir, c.bytes), c.entries) << c.bytes;
    EXPECT_EQ(pickEntries(c.bytes), c.entries) << c.bytes;
  }
  // A picker that left no file counts as nothing picked, not as an error.
  EXPECT_EQ(readPickJSON(dir.file("missing.json")), V{});
}

TEST(ImageExtension, FromTheLastDotAfterTheLastSeparator) {
  struct Case {
    const char* path;
    const char* extension;
  } cases[] = {
      {"C:\\a\\IMG.JPG", ".jpg"}, {"/x/y.Png", ".png"},  {"C:\\my.photos\\file", ""}, {"my.photos/file", ""},
      {"noext", ""},              {"a.tar.WEBP", ".webp"}, {"C:\\dir\\.jpeg", ".jpeg"}, {"trailing.", "."},
  };
  // Both separators count on every platform, so the dot in "my.photos" is never taken for an
  // extension. A final dot gives "." and not an empty string.
  for (const auto& c : cases) EXPECT_EQ(imageExtension(c.path), c.extension) << c.path;
}

// Keeps the source photos in a folder apart from the staged copies and the log, so emptying the
// import folder cannot remove a source.
class Staging : public ::testing::Test {
 protected:
  void SetUp() override {
    env.setTempFolder(tmp.path());
    env.set("LOCALAPPDATA", tmp.file("local"));
  }
  // Asks for the temp folder on each call, so it gives the redirected one only after SetUp has
  // run.
  std::string staged(const std::string& name) const { return joinPath(joinPath(os::tempDir(), "tivara-import"), name); }
  std::string log() const { return tmp.read("local/Tivara Kelm/kelm-update.log"); }

  TempDir tmp;
  TempDir photos;
  // Declared last and so destroyed first, while the folders its values name still exist.
  ScopedEnv env;
};

TEST_F(Staging, NumbersAcceptedKindsWithLowerCaseExtensions) {
  photos.write("A.JPG", jpeg("a"));
  photos.write("b.jpeg", jpeg("b"));
  photos.write("c.Png", png("c"));
  photos.write("anim.gif", "GIF89a");
  photos.write("d.webp", webp("d"));
  // The GIF is dropped before numbering: it stands third, yet 0003 goes to the PNG after it. Files
  // that fail later do use up their number.
  const auto result = stagePickedImages(
      {photos.file("A.JPG"), photos.file("b.jpeg"), photos.file("anim.gif"), photos.file("c.Png"), photos.file("d.webp")});
  EXPECT_EQ(result, (std::vector<std::string>{staged("0001.jpg"), staged("0002.jpeg"), staged("0003.png"),
                                               staged("0004.webp")}));
  EXPECT_EQ(tmp.read("tivara-import/0003.png"), png("c"));
}

TEST_F(Staging, AFailedCopyKeepsItsNumberAndIsLogged) {
  photos.write("second.jpg", jpeg("2"));
  const std::string missing = photos.file("first.jpg");
  const auto result = stagePickedImages({missing, photos.file("second.jpg")});
  EXPECT_EQ(result, std::vector<std::string>{staged("0002.jpg")});
  const std::string line = log();
  // Skips the 19 characters in front of the message. 7 is the length of " stage " and 2 that of ":
  // "; the reason after it comes from the failed copy and is left out of the comparison.
  EXPECT_EQ(line.substr(19, 7 + missing.size() + 2), " stage " + missing + ": ") << line;
  EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1);
}

TEST_F(Staging, OnlyLocalFilesAreCopiedAndOthersKeepTheirNumber) {
  photos.write("good.jpg", jpeg("g"));
  // Writing a file inside it makes "dir.jpg" a folder, whose name alone would pass the extension
  // check.
  photos.write("dir.jpg/inside.jpg", jpeg("i"));
  const std::string folder = photos.file("dir.jpg");
  // Elsewhere a path with backslashes is just an odd file name, so a relative path stands in as
  // the one to refuse.
  const std::string share = kWindows ? "\\\\server\\share\\a.jpg" : "relative/a.jpg";
  const auto result = stagePickedImages({folder, share, photos.file("good.jpg")});
  EXPECT_EQ(result, std::vector<std::string>{staged("0003.jpg")});
  EXPECT_FALSE(os::pathExists(staged("0001.jpg"))) << "a folder named like a photo leaves no empty copy";
  EXPECT_FALSE(os::pathExists(staged("0002.jpg")));
  const std::string lines = log();
  EXPECT_NE(lines.find(" stage " + folder + ": not a file on a local drive\n"), std::string::npos) << lines;
  EXPECT_NE(lines.find(" stage " + share + ": not a file on a local drive\n"), std::string::npos) << lines;
}

TEST_F(Staging, EmptiesTheFolderFirst) {
  // Stands for a copy left by an earlier import; the new one has a single file and would not
  // overwrite number 9.
  tmp.write("tivara-import/0009.jpg", "old");
  photos.write("x.jpg", jpeg("x"));
  stagePickedImages({photos.file("x.jpg")});
  EXPECT_FALSE(os::pathExists(staged("0009.jpg")));
  EXPECT_TRUE(os::pathExists(staged("0001.jpg")));
}

TEST_F(Staging, NumbersGrowPastFourDigits) {
  photos.write("p.jpg", jpeg("p"));
  // Missing files use up the numbers 1 to 9999 without 9999 real copies. Four digits are a minimum
  // width, so the next name is 10000 and is not cut.
  std::vector<std::string> many(9999, photos.file("missing.jpg"));
  many.push_back(photos.file("p.jpg"));
  const auto result = stagePickedImages(many);
  EXPECT_EQ(result, std::vector<std::string>{staged("10000.jpg")});
}

// A file named like a photo whose bytes are something else (a program, a script, another kind of
// image) is not handed to the page; its copy is removed and it keeps its number.
TEST_F(Staging, ACopyWhoseFirstBytesAreNotItsKindIsRefused) {
  photos.write("program.jpg", std::string("MZ\x90\x00 a program"sv));
  photos.write("png-inside.jpg", png("p"));
  photos.write("riff.webp", std::string("RIFF\x24\x00\x00\x00WAVEfmt "sv));
  photos.write("empty.png", "");
  photos.write("good.png", png("g"));
  const std::vector<std::string> refused = {photos.file("program.jpg"), photos.file("png-inside.jpg"),
                                            photos.file("riff.webp"), photos.file("empty.png")};
  std::vector<std::string> picked = refused;
  picked.push_back(photos.file("good.png"));
  // The four refused files take 0001 to 0004, which leaves 0005 for the good one.
  EXPECT_EQ(stagePickedImages(picked), std::vector<std::string>{staged("0005.png")});
  // Lists the folder itself, because a refused copy left behind would not show in the returned
  // paths.
  EXPECT_EQ(os::listFolder(joinPath(os::tempDir(), "tivara-import")).value(), std::vector<std::string>{"0005.png"});
  const std::string lines = log();
  for (const auto& path : refused) {
    EXPECT_NE(lines.find(" stage " + path + ": its first bytes are not of that kind of image\n"), std::string::npos)
        << lines;
  }
}

TEST(ImageBytesMatch, TheKindTheExtensionNames) {
  const struct {
    const char* extension;
    std::string head;
    bool match;
  } cases[] = {
      {".jpg", jpeg(""), true},
      {".jpeg", jpeg(""), true},
      {".png", png(""), true},
      {".webp", webp(""), true},
      {".jpg", png(""), false},
      {".png", jpeg(""), false},
      {".webp", std::string("RIFF\x24\x00\x00\x00WAVE"sv), false},
      {".webp", std::string("RIFF\x24\x00\x00\x00WEB"sv), false},  // cut within its kind
      {".jpg", "\xFF\xD8", false},
      {".png", "\x89PNG\r\n\x1A", false},
      {".jpg", "", false},
      {".gif", "GIF89a", false},  // not a kind the picker takes
      {".JPG", jpeg(""), false},  // extensions come lower-cased
  };
  // RIFF alone is not enough, since WAVE sound files start with it too; the kind follows after the
  // four size bytes. A head that is too short never matches, even if all its bytes fit: the PNG
  // row has seven of the eight signature bytes.
  for (const auto& c : cases) EXPECT_EQ(imageBytesMatch(c.extension, c.head), c.match) << c.extension;
}

TEST_F(Staging, NothingAcceptedGivesNothing) {
  photos.write("a.gif", "g");
  photos.write("my.photos/file", "f");
  // The second path has a dot only in its folder name, so it counts as having no extension.
  EXPECT_TRUE(stagePickedImages({photos.file("a.gif"), photos.file("my.photos/file")}).empty());
}

TEST(PickStartFolder, PicturesThenGreekFolderThenTheHomeItself) {
  TempDir home;
  ScopedEnv env;
  // The blanks around the path must be trimmed, or no folder below it would be found.
  env.set("USERPROFILE", "  " + home.path() + " ");
  EXPECT_EQ(pickStartFolder(), home.path());
  // The folders are created from the least to the most preferred, so each step must override the
  // answer before it.
  ASSERT_TRUE(os::createDirs(home.file("Εικόνες")));
  EXPECT_EQ(pickStartFolder(), home.file("Εικόνες"));
  ASSERT_TRUE(os::createDirs(home.file("Pictures")));
  EXPECT_EQ(pickStartFolder(), home.file("Pictures"));
  // A blank home gives an empty start folder rather than a path relative to the working folder.
  env.set("USERPROFILE", " ");
  EXPECT_EQ(pickStartFolder(), "");
}

TEST(NonemptyStrings, TrimsAndDropsBlanksInOrder) {
  // U+3000, the ideographic space, counts as blank, so trimming is not limited to ASCII.
  EXPECT_EQ(nonemptyStrings({" b ", "", "\u3000", "a\r"}), (std::vector<std::string>{"b", "a"}));
}

}  // namespace
}  // namespace kelm
