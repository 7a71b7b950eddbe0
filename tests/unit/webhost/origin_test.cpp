#include "webhost/origin.h"

#include <gtest/gtest.h>

namespace kelm::webhost {
namespace {

TEST(OriginOf, Table) {
  struct Case {
    const char* uri;
    const char* origin;
  } cases[] = {
      {"http://127.0.0.1:8091/", "http://127.0.0.1:8091"},
      {"http://127.0.0.1:8091/studio/login?x=1#top", "http://127.0.0.1:8091"},
      {"http://127.0.0.1:8091", "http://127.0.0.1:8091"},
      {"http://127.0.0.1:8091?q", "http://127.0.0.1:8091"},
      {"HTTP://LocalHost:8091/A", "http://localhost:8091"},
      {"http://user:pass@127.0.0.1:8091/", "http://127.0.0.1:8091"},
      {"http://127.0.0.1:8091@evil.example/", "http://evil.example"},
      {"http://127.0.0.1.evil.example:8091/", "http://127.0.0.1.evil.example:8091"},
      {"http://127.0.0.1:80/", "http://127.0.0.1"},
      {"https://example.com:443/", "https://example.com"},
      {"https://example.com:8091/", "https://example.com:8091"},
      {"http://127.0.0.1:08091/", "http://127.0.0.1:8091"},
      {"http://[::1]:8091/", "http://[::1]:8091"},
      {"http://[::1]/", "http://[::1]"},
      {"about:blank", "null"},
      {"data:text/html,<p>x</p>", "null"},
      {"file:///C:/app/index.html", "null"},
      {"javascript:alert(1)", "null"},
      {"http:127.0.0.1:8091", "null"},
      {"http:///path", "null"},
      {"http://host:80a/", "null"},
      {"", "null"},
      {"no address", "null"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(originOf(c.uri), c.origin) << c.uri;
  }
}

}  // namespace
}  // namespace kelm::webhost
