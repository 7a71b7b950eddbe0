// The system's proxy of WinHTTP: the one that the user's Internet settings name.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "os/http.h"
#include "os/process.h"
#include "support/http_servers.h"
#include "support/scoped_env.h"

namespace kelm::os {
namespace {

using test::requestTag;
using namespace std::chrono_literals;

constexpr const char* kConnections =
    "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Connections";

// The settings as Windows keeps them in DefaultConnectionSettings: a version, a counter, the flags
// (1 direct, 2 a named proxy), then the proxy, the bypass list and the PAC address, each as a
// length and its bytes.
std::string connectionSettings(const std::string& proxy) {
  std::vector<std::uint8_t> blob;
  const auto dword = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) blob.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  };
  dword(0x46);
  dword(1);
  dword(0x3);
  dword(static_cast<std::uint32_t>(proxy.size()));
  blob.insert(blob.end(), proxy.begin(), proxy.end());
  dword(0);
  dword(0);
  blob.resize(blob.size() + 32, 0);
  std::string hex;
  for (std::uint8_t b : blob) {
    hex += "0123456789abcdef"[b >> 4];
    hex += "0123456789abcdef"[b & 15];
  }
  return hex;
}

int reg(std::vector<std::string> args) {
  ProcessSpec spec;
  spec.program = "reg";
  spec.args = std::move(args);
  auto ran = runCapture(std::move(spec));
  return ran ? ran->exitCode : -1;
}

using HttpGetSystemProxy = test::LiveServers;

TEST_F(HttpGetSystemProxy, TakesTheProxyThatTheUsersInternetSettingsName) {
  const std::string proxy = "127.0.0.1:" + std::to_string(servers.http);
  ASSERT_EQ(reg({"add", kConnections, "/v", "DefaultConnectionSettings", "/t", "REG_BINARY", "/d",
                 connectionSettings(proxy), "/f"}),
            0);
  // The prefix's settings go back to none, whatever the test's end.
  struct Restore {
    ~Restore() { EXPECT_EQ(reg({"delete", kConnections, "/v", "DefaultConnectionSettings", "/f"}), 0); }
  } restore;
  struct Case {
    const char* what;
    std::string noProxy;
    bool viaProxy;
  } cases[] = {
      {"the settings' proxy", "", true},
      {"NO_PROXY still wins", "localhost", false},
  };
  for (const auto& c : cases) {
    const std::string tag = requestTag();
    Result<int> got = fail("not run");
    {
      test::ScopedEnv env;
      for (const char* name : {"HTTP_PROXY", "HTTPS_PROXY", "NO_PROXY", "ALL_PROXY"}) env.set(name, std::nullopt);
      if (!c.noProxy.empty()) env.set("NO_PROXY", c.noProxy);
      got = httpGet(
          {servers.httpsUrl("/ok?" + tag), {}, 20s}, [](int) -> Result<> { return {}; },
          [](std::string_view) -> Result<> { return {}; });
    }
    ASSERT_TRUE(got) << c.what << ": " << got.error().message;
    const auto logged = servers.log(tag);
    ASSERT_EQ(logged.size(), 1u) << c.what;
    EXPECT_EQ(logged[0].proxied, c.viaProxy) << c.what;
  }
}

}  // namespace
}  // namespace kelm::os
