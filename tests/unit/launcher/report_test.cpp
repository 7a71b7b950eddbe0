#include "launcher/report.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace kelm {
namespace {

using test::TempDir;

TEST(RedactSecrets, TakesOutEverySecretAndKeepsTheRestOfTheLine) {
  const struct {
    std::string_view text;
    std::string_view redacted;
  } cases[] = {
      {"GET /__kelm/start?token=abc123&to=/studio", "GET /__kelm/start?token=***&to=/studio"},
      {"GET /__kelm/start?to=/&token=abc123", "GET /__kelm/start?to=/&token=***"},
      {"Cookie: kelm_window=s3cr3t; lang=el\n", "Cookie: kelm_window=***; lang=el\n"},
      {"KELM_WINDOW_SECRET=x KELM_WINDOW_START=k,s,w", "KELM_WINDOW_SECRET=*** KELM_WINDOW_START=***"},
      {"proxy http://user:pa:ss@proxy:3128/x failed", "proxy http://***@proxy:3128/x failed"},
      {"https://updates.example/m.json?user=a@b", "https://updates.example/m.json?user=a@b"},
      {"mail a@b.gr, url https://x.gr/", "mail a@b.gr, url https://x.gr/"},
      {"token=", "token=***"},
      {"Ελληνικά χωρίς μυστικά\n", "Ελληνικά χωρίς μυστικά\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(redactSecrets(c.text), c.redacted) << c.text;
}

TEST(FolderListing, NamesSizesAndTimesInNameOrderWithoutContents) {
  TempDir dir;
  dir.write("b.txt", "12345");
  dir.write("a/inner.log", "");
  const std::string listing = folderListing(dir.path());
  const std::size_t folder = listing.find("a/\n");
  const std::size_t inner = listing.find("a/inner.log\t0\t");
  const std::size_t file = listing.find("b.txt\t5\t");
  ASSERT_NE(folder, std::string::npos) << listing;
  ASSERT_NE(inner, std::string::npos) << listing;
  ASSERT_NE(file, std::string::npos) << listing;
  EXPECT_LT(folder, inner);
  EXPECT_LT(inner, file);
  EXPECT_EQ(listing.find("12345"), std::string::npos);
  EXPECT_EQ(folderListing(dir.file("missing")), "");
}

}  // namespace
}  // namespace kelm
