#include "launcher/update/check.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace kelm
