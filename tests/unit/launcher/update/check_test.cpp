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

// A file that is there but gives no address is refused, never replaced by the built-in host.
TEST(UpdateEndpoint, TheFirstLineOfTheFileWhenItIsHttpsInAnyCase) {
  struct Case {
    const char* content;   // nullptr: no file
    const char* endpoint;  // nullptr: refused
  } cases[] = {
      {"  https://127.0.0.1:8443/m.json\r\n", "https://127.0.0.1:8443/m.json"},
      {"\u00a0https://h/x\u2003\n", "https://h/x"},
      {"\xEF\xBB\xBFhttps://h/x\r\n", "https://h/x"},
      {"HTTPS://h/x", "https://h/x"},
      {"HttpS://h/X", "https://h/X"},
      {"https://h/x\r\nhttps://other/y\r\n", "https://h/x"},
      {"https://h/x\rsecond", "https://h/x"},
      {"http://h/x", nullptr},
      {"", nullptr},
      {"\r\nhttps://h/x", nullptr},
      {"https:/h/x", nullptr},
      {"https://", nullptr},
      {"\xEF\xBB\xBF", nullptr},
      {"ftp://h/x", nullptr},
  };
  {
    test::TempDir install;
    EXPECT_EQ(updateEndpoint(layoutOf(install.path())).value_or(""), defaultEndpoint());
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content);
    test::TempDir install;
    install.write("update.url", c.content);
    const auto endpoint = updateEndpoint(layoutOf(install.path()));
    if (c.endpoint) {
      EXPECT_EQ(endpoint.value_or("(refused)"), c.endpoint);
    } else {
      ASSERT_FALSE(endpoint);
      EXPECT_TRUE(endpoint.error().message.starts_with("update.url: not an https address: \""))
          << endpoint.error().message;
    }
  }
}

TEST(UpdateEndpoint, AFileThatCannotBeReadIsRefusedToo) {
  test::TempDir install;
  install.write("update.url/inside", "https://h/x");  // a folder of that name
  const auto endpoint = updateEndpoint(layoutOf(install.path()));
  ASSERT_FALSE(endpoint);
  EXPECT_TRUE(endpoint.error().message.starts_with("update.url: ")) << endpoint.error().message;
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
