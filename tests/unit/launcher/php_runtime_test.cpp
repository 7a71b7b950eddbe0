/*
 * Checks where the PHP archive is fetched from: archivedReleaseUrl inserts archives/ after
 * /downloads/releases/, and gives an empty string when the address lacks that folder or already
 * points into the archives.
 */
#include "launcher/php_runtime.h"

#include <gtest/gtest.h>

namespace kelm {
namespace {

TEST(ArchivedReleaseUrl, TheSameFileInTheArchivesFolder) {
  const struct {
    const char* url;
    const char* archived;
  } cases[] = {
      {"https://h/downloads/releases/php-8.4.24-nts-Win32-vs17-x64.zip",
       "https://h/downloads/releases/archives/php-8.4.24-nts-Win32-vs17-x64.zip"},
      {"https://h:8453/downloads/releases/x.zip", "https://h:8453/downloads/releases/archives/x.zip"},
      {"https://h/downloads/releases/archives/x.zip", ""},  // already there: no second try
      {"https://h/other/x.zip", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(archivedReleaseUrl(c.url), c.archived) << c.url;
}

TEST(PhpArchive, ThePinnedDigestTravelsWithTheAddress) {
  const PhpArchive archive = phpArchive();
  EXPECT_TRUE(archive.url.ends_with(kPhpArchivePath));
  // A SHA-256 digest has 32 bytes, which makes 64 hex digits.
  EXPECT_EQ(archive.sha256.size(), 64u);
}

}  // namespace
}  // namespace kelm
