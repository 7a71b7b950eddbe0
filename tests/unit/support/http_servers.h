// The local HTTP and HTTPS servers of tests/support/servers.py, found through the state file that
// KELM_TEST_HTTP_STATE names. Tests that need them derive their fixture from LiveServers, which
// skips them when the variable is unset.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelm::test {

inline constexpr const char* kHttpStateVariable = "KELM_TEST_HTTP_STATE";
inline constexpr const char* kSquidUser = "kelm";
inline constexpr const char* kSquidPassword = "p@ss:w/rd%";

struct LoggedRequest {
  std::string method;
  std::string path;  // with its query
  std::string scheme;
  bool proxied = false;
  std::vector<std::pair<std::string, std::string>> headers;

  // The values of every header of that name (compared without regard to case).
  std::vector<std::string> header(std::string_view name) const;
};

// A squid proxy of the servers, and where it logs each request it takes ("CONNECT host:port" among them).
struct Proxy {
  int port = 0;
  std::string accessLog;

  std::string url() const { return "http://127.0.0.1:" + std::to_string(port); }
  // The lines of the access log that contain the text.
  std::vector<std::string> logged(std::string_view containing) const;
};

struct Servers {
  int http = 0;
  int https = 0;
  int silent = 0;  // accepts and never answers: no TLS handshake, no HTTP answer
  // Where squid is installed: open to 127.0.0.1, and one that asks for Basic authentication as
  // kSquidUser with kSquidPassword.
  std::optional<Proxy> squid;
  std::optional<Proxy> squidAuth;

  std::string httpUrl(std::string_view path) const;
  // Served as localhost, the one name its certificate holds.
  std::string httpsUrl(std::string_view path) const;
  // Every request logged so far whose path contains the text.
  std::vector<LoggedRequest> log(std::string_view containing) const;
};

std::optional<Servers> liveServers();

// A tag unique to this test and run, for telling its requests apart in the servers' log.
std::string requestTag();

class LiveServers : public ::testing::Test {
 protected:
  void SetUp() override {
    auto found = liveServers();
    if (!found) GTEST_SKIP() << kHttpStateVariable << " is not set";
    servers = *found;
  }
  Servers servers;
};

}  // namespace kelm::test
