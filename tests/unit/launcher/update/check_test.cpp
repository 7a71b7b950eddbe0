/*
 * Checks where the launcher looks for its update manifest and how it reports a failed download.
 * The endpoint tests need no network: they write update.url into a temporary install folder and
 * compare the address chosen. The fetch tests talk to local live servers and tell a missing
 * manifest from a missing signature.
 */
#include "launcher/update/check.h"

#include <gtest/gtest.h>

#include "support/http_servers.h"
#include "support/temp_dir.h"

namespace kelm {
namespace {

TEST(DefaultEndpoint, HttpsAtTheFixedPath) {
  EXPECT_TRUE(defaultEndpoint().starts_with("https://"));
  EXPECT_TRUE(defaultEndpoint().ends_with("/kelm/update/latest.json"));
}

TEST(UpdateEndpoint, TheFileOnlyWhenItIsHttps) {
  struct Case {
    const char* content;  // nullptr: no file
    std::string endpoint;
  } cases[] = {
      {nullptr, defaultEndpoint()},
      {"  https://127.0.0.1:8443/m.json\r\n", "https://127.0.0.1:8443/m.json"},
      {"\u00a0https://h/x\u2003\n", "https://h/x"},
      {"http://h/x", defaultEndpoint()},
      {"HTTPS://h/x", defaultEndpoint()},
      {"", defaultEndpoint()},
      {"https:/h/x", defaultEndpoint()},
  };
  for (const auto& c : cases) {
    test::TempDir install;
    if (c.content) install.write("update.url", c.content);
    EXPECT_EQ(updateEndpoint(layoutOf(install.path())), c.endpoint) << (c.content ? c.content : "(none)");
  }
}

using FetchManifest = test::LiveServers;

// The manifest's own status fails as it is; a signature the server does not have (404) makes the
// update unsigned, whatever else the server says.
TEST_F(FetchManifest, AMissingSignatureIsAnUnsignedUpdate) {
  const auto plain = fetchManifest(servers.httpsUrl("/ok"), kManifestTimeout, false);
  ASSERT_TRUE(plain) << plain.error().message;
  EXPECT_EQ(plain->bytes, "kelm-ok");

  // The same address succeeded above with false as the last argument; true asks for the signature
  // as well.
  const auto unsignedUpdate = fetchManifest(servers.httpsUrl("/ok"), kManifestTimeout, true);
  ASSERT_FALSE(unsignedUpdate);
  EXPECT_EQ(unsignedUpdate.error().message, "η ενημέρωση δεν έχει υπογραφή (latest.json.sig)");
  EXPECT_TRUE(unsignedUpdate.error().is(ErrorKind::refused));

  const auto missing = fetchManifest(servers.httpsUrl("/status/404"), kManifestTimeout, true);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message, "latest.json HTTP 404");
  EXPECT_EQ(missing.error().httpStatus, 404);
}

}  // namespace
}  // namespace kelm
