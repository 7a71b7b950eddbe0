#include "launcher/download_window.h"

#include <gtest/gtest.h>

#include "os/fs.h"
#include "support/http_servers.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace kelm {
namespace {

using test::TempDir;
using namespace std::chrono_literals;

TEST(DownloadWindow, AmountLineInMegabytesToATenth) {
  struct Case {
    std::uint64_t done;
    std::optional<std::uint64_t> total;
    const char* text;
  } cases[] = {
      {0, 33000000, "0,0 από 33,0 MB (0%)"},
      {12345678, 33000000, "12,3 από 33,0 MB (37%)"},
      // Cut, not rounded: nearly done is not shown as done.
      {32999999, 33000000, "32,9 από 33,0 MB (99%)"},
      {33000000, 33000000, "33,0 από 33,0 MB (100%)"},
      {99999, 150000, "0,0 από 0,1 MB (66%)"},
      // A server that sends more than it announced never shows more than all of it.
      {34000000, 33000000, "34,0 από 33,0 MB (100%)"},
      {0, 0, "0,0 από 0,0 MB (100%)"},
      {5250000, std::nullopt, "5,2 MB"},
      {1234567890123, std::nullopt, "1234567,8 MB"},
  };
  for (const auto& c : cases) EXPECT_EQ(progressAmount(c.done, c.total), c.text) << c.done;
}

TEST(DownloadWindow, PaceLetsOneReportThroughPerInterval) {
  ProgressPace pace(100ms);
  const auto t0 = std::chrono::steady_clock::time_point{} + 1h;
  struct Step {
    std::chrono::milliseconds at;
    bool due;
  } steps[] = {{0ms, true},    {1ms, false},  {99ms, false},  {100ms, true},  {150ms, false},
               {199ms, false}, {200ms, true}, {1000ms, true}, {1001ms, false}};
  for (const auto& s : steps) EXPECT_EQ(pace.due(t0 + s.at), s.due) << s.at.count() << " ms";
}

// The download of a file that must be trusted: the fallback address after a 404 only, a failed
// download worded by the caller (or not at all), and no file left whose digest differs. The
// progress window has no program to show it (an empty search path).
using DownloadVerified = test::LiveServers;

TEST_F(DownloadVerified, FallsBackOn404OnlyAndKeepsNoFileWhoseDigestDiffers) {
  // SHA-256 of "kelm-ok", the body of /ok, in upper case: the case does not matter.
  const std::string okDigest = "B680A8395DCBCC13310DC8B34998E694D2EDF7B3F6C0E70B39F3D10E0F71C8B2";
  const std::string otherDigest(64, '0');
  const struct {
    const char* what;
    const char* path;
    const char* fallback;  // "" for none
    const std::string& sha256;
    const char* notDownloaded;
    const char* failure;  // "" for success
  } cases[] = {
      {"the digest matches", "/ok", "", okDigest, "", ""},
      {"404, then the fallback", "/status/404", "/ok", okDigest, "", ""},
      {"404 without a fallback", "/status/404", "", okDigest, "", "λήψη: HTTP 404"},
      {"another status takes no fallback", "/status/500", "/ok", okDigest, "no file:\n%s", "no file:\nλήψη: HTTP 500"},
      {"the digest differs", "/ok", "", otherDigest, "no file:\n%s", "not verified"},
      {"the fallback's digest differs", "/status/404", "/ok", otherDigest, "", "not verified"},
  };
  TempDir bin;
  test::ScopedEnv env;
  env.set("PATH", bin.path());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string url = servers.httpsUrl(c.path);
    const std::string fallback = *c.fallback ? servers.httpsUrl(c.fallback) : "";
    const std::string dest = dir.file("file.zip");
    const auto fetched = downloadVerified({.url = url,
                                           .fallbackUrl = fallback,
                                           .sha256 = c.sha256,
                                           .downloading = "Κατεβαίνει…",
                                           .notDownloaded = c.notDownloaded,
                                           .notVerified = "not verified"},
                                          dest);
    if (!*c.failure) {
      ASSERT_TRUE(fetched) << fetched.error().message;
      EXPECT_EQ(dir.read("file.zip"), "kelm-ok");
    } else {
      ASSERT_FALSE(fetched);
      EXPECT_EQ(fetched.error().message, c.failure);
      EXPECT_FALSE(os::pathExists(dest));
    }
  }
}

}  // namespace
}  // namespace kelm
