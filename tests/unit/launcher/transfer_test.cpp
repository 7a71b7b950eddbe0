#include "launcher/transfer.h"

#include <gtest/gtest.h>

#include "base/version.h"
#include "os/fs.h"
#include "support/http_servers.h"
#include "support/temp_dir.h"

namespace kelm {
namespace {

using test::requestTag;
using test::TempDir;
using namespace std::chrono_literals;

// Byte i has the value i & 0xff, so the content repeats every 256 bytes and pattern(n) is the
// beginning of any longer pattern. This lets a partial file be checked by its length alone.
std::string pattern(std::size_t n) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>(i & 0xff);
  return s;
}

using Download = test::LiveServers;

// Other 2xx codes are failures too: 204 and 206 are refused just like 404 and 500. The /chain/9
// row passes because its redirects are followed to a final 200.
TEST_F(Download, WritesTheBodyOfA200AnswerOnly) {
  struct Case {
    std::string path;
    std::string failure;  // "" for success
    std::string body;     // of the destination after success
    int status = 0;       // of the failure
  } cases[] = {
      {"/ok", "", "kelm-ok"},
      {"/empty", "", ""},
      {"/chain/9", "", "end of chain"},
      {"/big/200000", "", pattern(200000)},
      {"/status/404", "λήψη: HTTP 404", "", 404},
      {"/status/204", "λήψη: HTTP 204", "", 204},
      {"/status/206", "λήψη: HTTP 206", "", 206},
      {"/status/500", "λήψη: HTTP 500", "", 500},
  };
  for (const auto& c : cases) {
    for (bool existing : {false, true}) {
      TempDir dir;
      // A fresh destination lies in folders that do not exist yet; an existing one is longer
      // than any body here.
      const std::string dest = existing ? dir.file("dest.bin") : dir.file("a/b/dest.bin");
      // With 300000 bytes the old file is longer than the largest body of 200000, so a destination
      // that was not truncated would show by its leftover tail.
      const std::string before(300000, 'x');
      if (existing) dir.write("dest.bin", before);
      auto r = download(servers.httpsUrl(c.path), dest);
      if (c.failure.empty()) {
        ASSERT_TRUE(r) << c.path << ": " << r.error().message;
        // Comparing inside EXPECT_TRUE keeps a failure from printing hundreds of thousands of
        // bytes.
        EXPECT_TRUE(dir.read(existing ? "dest.bin" : "a/b/dest.bin") == c.body) << c.path;
      } else {
        ASSERT_FALSE(r) << c.path;
        EXPECT_EQ(r.error().message, c.failure);
        EXPECT_TRUE(r.error().is(ErrorKind::httpStatus)) << c.path;
        EXPECT_EQ(r.error().httpStatus, c.status);
        if (existing) {
          EXPECT_TRUE(dir.read("dest.bin") == before) << c.path << ": destination changed";
        }
        // Even the parent folders may appear only after the status has been accepted.
        EXPECT_FALSE(os::pathExists(dir.file("a"))) << c.path << ": folder created";
      }
    }
  }
}

TEST_F(Download, SendsItsUserAgentOnEveryRedirectedRequest) {
  TempDir dir;
  const std::string tag = requestTag();
  ASSERT_TRUE(download(servers.httpUrl("/chain/9?" + tag), dir.file("f")));
  auto requests = servers.log(tag);
  // Nine redirects and the final answer make 10 requests. The tag in the query picks this test's
  // requests out of the server's log.
  ASSERT_EQ(requests.size(), 10u);
  for (const auto& r : requests)
    EXPECT_EQ(r.header("User-Agent"), std::vector<std::string>{"TivaraKelm-Updater/" + std::string(version)})
        << r.path;
}

TEST_F(Download, FailuresOfTheClientLeaveWhatWasWritten) {
  struct Case {
    const char* what;
    std::string path;
    DownloadLimits limits;
    std::size_t announced;  // the partial file is shorter than this
  } cases[] = {
      {"a body that falls silent for longer than the stall limit", "/slow/100/1500", {5s, 700ms}, 100},
      {"connection closed mid-way", "/short/1000/100", {}, 1000},
  };
  for (const auto& c : cases) {
    TempDir dir;
    auto r = download(servers.httpUrl(c.path), dir.file("part/file"), c.limits);
    ASSERT_FALSE(r) << c.what;
    EXPECT_EQ(r.error().message.find("λήψη"), std::string::npos) << c.what << ": " << r.error().message;
    EXPECT_TRUE(r.error().is(ErrorKind::network)) << c.what << ": " << r.error().message;
    ASSERT_TRUE(os::isRegularFile(dir.file("part/file"))) << c.what;
    std::string partial = dir.read("part/file");
    EXPECT_LT(partial.size(), c.announced) << c.what;
    EXPECT_TRUE(partial == pattern(partial.size())) << c.what;
  }
}

// Neither limit bounds the whole download: a body that keeps flowing finishes however long it takes.
TEST_F(Download, ABodyThatKeepsFlowingFinishesPastBothLimits) {
  for (const std::string path : {"/slow/25/100", "/rate/300000/100000"}) {
    TempDir dir;
    auto r = download(servers.httpUrl(path), dir.file("f"), {700ms, 700ms});
    ASSERT_TRUE(r) << path << ": " << r.error().message;
    const std::size_t size = path.starts_with("/slow") ? 25 : 300000;
    EXPECT_TRUE(dir.read("f") == pattern(size)) << path;
  }
}

// A download cut half-way is taken up where it stopped by the next one of the same URL, as far as
// the server and the validator allow; whatever the server does, the file ends whole.
TEST_F(Download, ACutDownloadResumesWhereTheServerAllows) {
  constexpr std::size_t kSize = 300000, kCut = 120000;
  struct Case {
    const char* what;
    std::string route;
    std::string options;  // of the query
    std::string ifRange;  // sent on the second request; "" for no Range at all
    bool resumed;         // the second answer brought only the rest
  } cases[] = {
      {"a strong ETag", "resumable", "", "\"kelm-300000\"", true},
      {"a weak ETag: Last-Modified instead", "resumable", "&weak", "Mon, 04 Jan 2027 08:00:00 GMT", true},
      {"no validator: no Range", "resumable", "&weak&nolm", "", false},
      {"a server that ignores Range", "norange", "", "\"kelm-300000\"", false},
      {"the file changed on the server", "resumable", "&changed", "\"kelm-300000\"", false},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const std::string tag = requestTag();
    const std::string url = servers.httpsUrl("/" + c.route + "/" + std::to_string(kSize) + "/" + std::to_string(kCut) +
                                             "?" + tag + c.options);
    const std::string dest = dir.file("f");
    ASSERT_FALSE(download(url, dest)) << c.what;
    ASSERT_EQ(dir.read("f").size(), kCut) << c.what;

    std::vector<std::pair<std::uint64_t, std::optional<std::uint64_t>>> reports;
    auto r = download(url, dest, {}, [&](std::uint64_t done, std::optional<std::uint64_t> total) {
      reports.emplace_back(done, total);
    });
    ASSERT_TRUE(r) << c.what << ": " << r.error().message;
    EXPECT_TRUE(dir.read("f") == pattern(kSize)) << c.what << ": " << dir.read("f").size() << " bytes";
    EXPECT_FALSE(os::pathExists(resumeNotePath(dest))) << c.what;
    auto requests = servers.log(tag);
    ASSERT_EQ(requests.size(), 2u) << c.what;
    if (c.ifRange.empty()) {
      EXPECT_TRUE(requests[1].header("Range").empty()) << c.what;
    } else {
      EXPECT_EQ(requests[1].header("Range"), std::vector<std::string>{"bytes=120000-"}) << c.what;
      EXPECT_EQ(requests[1].header("If-Range"), std::vector<std::string>{c.ifRange}) << c.what;
    }
    // The window counts what the earlier try brought, against the whole file.
    ASSERT_FALSE(reports.empty()) << c.what;
    EXPECT_EQ(reports.front().first, c.resumed ? kCut : 0u) << c.what;
    EXPECT_EQ(reports.front().second, kSize) << c.what;
  }
}

// A part that the server cannot continue (416), or a note of another URL, is fetched whole again.
TEST_F(Download, APartThatCannotBeContinuedIsFetchedWhole) {
  constexpr std::size_t kSize = 5000;
  const std::string url = servers.httpUrl("/resumable/5000/5000?");
  struct Case {
    const char* what;
    std::string noteUrl;
    std::size_t partSize;
    std::size_t requests;
  } cases[] = {
      {"a part as long as the file: 416", url, kSize, 2},
      {"a note of another address", servers.httpUrl("/elsewhere"), 100, 1},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const std::string tag = requestTag();
    dir.write("f", std::string(c.partSize, 'x'));
    dir.write("f.resume", c.noteUrl + tag + "\n\"kelm-5000\"");
    ASSERT_TRUE(download(url + tag, dir.file("f"))) << c.what;
    EXPECT_TRUE(dir.read("f") == pattern(kSize)) << c.what;
    EXPECT_EQ(servers.log(tag).size(), c.requests) << c.what;
  }
}

// Reports run from the opened file to the whole body, each one the bytes already written, with
// the announced size when there is one; a refused answer reports nothing.
TEST_F(Download, ReportsProgressOfTheBytesWritten) {
  struct Case {
    std::string path;
    std::optional<std::uint64_t> total;
    std::uint64_t size;  // of the body; 0 with no report at all for a failure
  } cases[] = {
      {"/big/200000", 200000, 200000},
      {"/empty", 0, 0},
      {"/unsized/150000", std::nullopt, 150000},
      {"/chain/2", 12, 12},
  };
  for (const auto& c : cases) {
    TempDir dir;
    std::vector<std::pair<std::uint64_t, std::optional<std::uint64_t>>> reports;
    const std::string dest = dir.file("f");
    auto r = download(servers.httpUrl(c.path), dest, DownloadLimits{},
                      [&](std::uint64_t done, std::optional<std::uint64_t> total) {
                        // What is reported is on disk already.
                        EXPECT_EQ(done, dir.read("f").size()) << c.path;
                        reports.emplace_back(done, total);
                      });
    ASSERT_TRUE(r) << c.path << ": " << r.error().message;
    ASSERT_FALSE(reports.empty()) << c.path;
    EXPECT_EQ(reports.front().first, 0u) << c.path;
    EXPECT_EQ(reports.back().first, c.size) << c.path;
    for (std::size_t i = 0; i < reports.size(); ++i) {
      EXPECT_EQ(reports[i].second, c.total) << c.path;
      if (i > 0) {
        EXPECT_GT(reports[i].first, reports[i - 1].first) << c.path;
      }
    }
  }
  TempDir dir;
  int calls = 0;
  EXPECT_FALSE(download(servers.httpUrl("/status/404"), dir.file("f"), DownloadLimits{},
                        [&](std::uint64_t, std::optional<std::uint64_t>) { ++calls; }));
  EXPECT_EQ(calls, 0);
}

// An answer may not bring more than the caller takes: announced, it is refused before anything is
// written; sent without a length (or without an end), it stops at the limit and nothing stays.
TEST_F(Download, StopsAtTheSizeItTakes) {
  constexpr std::uint64_t kLimit = 100000;
  const struct {
    std::string path;
    bool fits;
  } cases[] = {
      {"/big/100000", true},      {"/unsized/100000", true}, {"/big/100001", false},
      {"/unsized/100001", false}, {"/endless", false},
  };
  for (const auto& c : cases) {
    TempDir dir;
    auto r = download(servers.httpsUrl(c.path), dir.file("sub/f"), DownloadLimits{}, {}, kLimit);
    if (c.fits) {
      ASSERT_TRUE(r) << c.path << ": " << r.error().message;
      EXPECT_EQ(dir.read("sub/f").size(), kLimit) << c.path;
      continue;
    }
    ASSERT_FALSE(r) << c.path;
    EXPECT_EQ(r.error().message, "λήψη: το αρχείο είναι μεγαλύτερο από 100000 bytes") << c.path;
    EXPECT_FALSE(os::pathExists(dir.file("sub/f"))) << c.path;
  }
}

// Together with /chain/9 above this fixes the limit: nine redirects are followed, the tenth is a
// failure.
TEST_F(Download, TenRedirectsFailWithoutCreatingTheFile) {
  TempDir dir;
  EXPECT_FALSE(download(servers.httpUrl("/chain/10"), dir.file("sub/f")));
  EXPECT_FALSE(os::pathExists(dir.file("sub/f")));
}

// The server answers 200, so the failure comes from opening the file, and its message again lacks
// the prefix used for refused answers.
TEST_F(Download, ADestinationThatCannotBeOpenedIsTheFailure) {
  TempDir dir;
  dir.write("taken/x", "");
  auto r = download(servers.httpUrl("/ok"), dir.file("taken"));  // a folder
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message.find("λήψη"), std::string::npos) << r.error().message;
}

TEST(FileSHA, DigestsAsLowerCaseHex) {
  struct Case {
    std::string content;
    const char* digest;
  } cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      // Longer than several read chunks and not a multiple of one.
      {pattern(65536 * 3 + 7), "35fbcff40e90ad85c39bf3293e260d80c5848999619c8d95e809f3f60a0f6d0c"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    dir.write("f", c.content);
    auto digest = fileSHA(dir.file("f"));
    ASSERT_TRUE(digest) << digest.error().message;
    EXPECT_EQ(*digest, c.digest) << c.content.size() << " bytes";
  }
}

TEST(FileSHA, FailsForWhatIsNoReadableFile) {
  TempDir dir;
  dir.write("folder/x", "");
  for (const char* name : {"missing", "folder"}) {
    auto digest = fileSHA(dir.file(name));
    ASSERT_FALSE(digest) << name;
    EXPECT_FALSE(digest.error().message.empty()) << name;
  }
}

// An empty expectation must fail even against an empty digest, or a missing digest would let any
// file pass. The g0 row shows that the comparison folds letter case without checking that the text
// is hex.
TEST(DigestMatches, IgnoresLetterCaseOnlyAndNeverMatchesAnEmptyExpectation) {
  const struct {
    const char* expected;
    const char* actual;
    bool matches;
  } cases[] = {
      {"ab12ef", "ab12ef", true},
      {"AB12EF", "ab12ef", true},
      {"ab12ef", "AB12eF", true},
      {"ab12ef", "ab12e", false},
      {"ab12e", "ab12ef", false},
      {"ab12ef", "ab12ee", false},
      {"", "", false},
      {"", "ab", false},
      {"g0", "G0", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(digestMatches(c.expected, c.actual), c.matches) << c.expected << " " << c.actual;
}

// Copying over a longer file has to cut it: "short" must leave 5 bytes and not 5 bytes followed by
// the rest of the old 100000.
TEST(CopyFile, CopiesTheBytesIntoMissingFoldersAndOverLongerFiles) {
  struct Case {
    const char* what;
    std::string source;
    std::optional<std::string> existing;  // at the destination before
  } cases[] = {
      {"into missing folders", "photo", std::nullopt},
      {"empty source", "", std::nullopt},
      {"several chunks", pattern(200001), std::nullopt},
      {"over a longer file", "short", std::string(100000, 'L')},
      {"over a shorter file", pattern(70000), "s"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    dir.write("src", c.source);
    if (c.existing) dir.write("x/y/z/dst", *c.existing);
    auto r = os::copyFile(dir.file("src"), dir.file("x/y/z/dst"));
    ASSERT_TRUE(r) << c.what << ": " << r.error().message;
    EXPECT_TRUE(dir.read("x/y/z/dst") == c.source) << c.what;
    EXPECT_TRUE(dir.read("src") == c.source) << c.what;
  }
}

// The target's folders are made before the source is opened, so they remain after the failure. The
// destination itself is not touched until the source is open, which is why "keep me" survives.
TEST(CopyFile, AMissingSourceFailsAfterTheFoldersAreMade) {
  TempDir dir;
  auto r = os::copyFile(dir.file("missing"), dir.file("new/chain/dst"));
  ASSERT_FALSE(r);
  EXPECT_TRUE(os::isDirectory(dir.file("new/chain")));
  EXPECT_FALSE(os::pathExists(dir.file("new/chain/dst")));

  dir.write("old/dst", "keep me");
  ASSERT_FALSE(os::copyFile(dir.file("missing"), dir.file("old/dst")));
  EXPECT_EQ(dir.read("old/dst"), "keep me");
}

TEST(CopyFile, ADestinationThatCannotBeOpenedIsTheFailure) {
  TempDir dir;
  dir.write("src", "bytes");
  dir.write("dst/inside", "");
  EXPECT_FALSE(os::copyFile(dir.file("src"), dir.file("dst")));
  EXPECT_EQ(dir.read("src"), "bytes");
}

}  // namespace
}  // namespace kelm
