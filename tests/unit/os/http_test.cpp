#include "os/http.h"

#include <gtest/gtest.h>

#include <stop_token>
#include <string>
#include <thread>

#include "base/platform.h"
#include "support/http_servers.h"
#include "support/scoped_env.h"

namespace kelm::os {
namespace {

using test::LiveServers;
using test::requestTag;
using test::ScopedEnv;
using namespace std::chrono_literals;

// Far longer than a local exchange should take; the case that tests the time-out passes a shorter
// one.
constexpr auto kTimeout = 20s;

// result is what httpGet() returned, while the other fields are filled by the handlers. They can
// therefore hold data even when result is a failure, as with a body cut short.
struct Fetched {
  Result<int> result;
  std::optional<int> status;  // as given to the status handler
  std::string body;
  std::size_t largestChunk = 0;
};

// The handlers write into the local f by reference, so httpGet() must be done with them when it
// returns.
Fetched fetch(const std::string& url, std::chrono::milliseconds timeout = kTimeout,
              std::vector<HttpHeader> headers = {{"User-Agent", "kelm-test"}}) {
  Fetched f;
  f.result = httpGet(
      {url, std::move(headers), timeout},
      [&](int status) -> Result<> {
        // This also covers redirects: if the status of an intermediate response were reported, the
        // final one would be the second.
        EXPECT_FALSE(f.status) << "status reported twice";
        EXPECT_TRUE(f.body.empty()) << "status after body";
        f.status = status;
        return {};
      },
      [&](std::string_view chunk) -> Result<> {
        EXPECT_TRUE(f.status) << "body before status";
        f.body += chunk;
        f.largestChunk = std::max(f.largestChunk, chunk.size());
        return {};
      });
  return f;
}

// Byte i is i modulo 256, so byte 255 is 0xff and byte 256 is 0 again. It has to match what the
// server sends for /big.
std::string pattern(std::size_t n) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>(i & 0xff);
  return s;
}

using HttpGet = LiveServers;

TEST_F(HttpGet, StatusAndBodyOfTheFinalResponse) {
  struct Case {
    std::string path;
    int status;
    std::string body;
  } cases[] = {
      {"/ok", 200, "kelm-ok"},
      {"/empty", 200, ""},
      {"/status/404", 404, "status 404"},
      {"/status/204", 204, ""},
      {"/status/206", 206, "status 206"},
      {"/status/503", 503, "status 503"},
      {"/chain/3", 200, "end of chain"},
  };
  for (bool https : {false, true}) {
    for (const auto& c : cases) {
      std::string url = https ? servers.httpsUrl(c.path) : servers.httpUrl(c.path);
      Fetched f = fetch(url);
      ASSERT_TRUE(f.result) << url << ": " << f.result.error().message;
      EXPECT_EQ(*f.result, c.status) << url;
      EXPECT_EQ(f.status, c.status) << url;
      EXPECT_EQ(f.body, c.body) << url;
    }
  }
}

TEST_F(HttpGet, FollowsNineRedirectsButNotTen) {
  for (bool https : {false, true}) {
    // A new tag for each fetch keeps the log lookup to the requests of that one chain.
    std::string tag = requestTag();
    Fetched nine = fetch((https ? servers.httpsUrl("/chain/9?") : servers.httpUrl("/chain/9?")) + tag);
    ASSERT_TRUE(nine.result) << nine.result.error().message;
    EXPECT_EQ(*nine.result, 200);
    EXPECT_EQ(nine.body, "end of chain");
    // Nine redirects and the final answer make ten requests.
    EXPECT_EQ(servers.log(tag).size(), 10u);

    tag = requestTag();
    Fetched ten = fetch((https ? servers.httpsUrl("/chain/10?") : servers.httpUrl("/chain/10?")) + tag);
    // How the client stops is left open: it may fail or hand back the last redirect. What counts
    // is that the end of the chain is not reached and that no eleventh request goes out.
    EXPECT_FALSE(ten.result && *ten.result == 200) << "the tenth redirect was followed";
    EXPECT_EQ(ten.body, "");
    EXPECT_LE(servers.log(tag).size(), 10u);
  }
}

TEST_F(HttpGet, SendsExactlyTheCallersHeadersOnEveryRequestAndNoCookie) {
  const std::string tag = requestTag();
  // /cookie sets a cookie and redirects to /ok; that request may not carry it.
  Fetched f =
      fetch(servers.httpUrl("/cookie?" + tag), kTimeout, {{"User-Agent", "Agent/1.0"}, {"Cache-Control", "no-cache"}});
  ASSERT_TRUE(f.result) << f.result.error().message;
  EXPECT_EQ(f.body, "kelm-ok");
  auto requests = servers.log(tag);
  ASSERT_EQ(requests.size(), 2u);  // /cookie?tag and /ok?tag
  for (const auto& r : requests) {
    EXPECT_EQ(r.header("User-Agent"), std::vector<std::string>{"Agent/1.0"}) << r.path;
    EXPECT_EQ(r.header("Cache-Control"), std::vector<std::string>{"no-cache"}) << r.path;
    EXPECT_TRUE(r.header("Cookie").empty()) << r.path;
    EXPECT_TRUE(r.header("Accept-Encoding").empty()) << r.path;
  }
}

TEST_F(HttpGet, RedirectsMayEnterHttpsButNeverLeaveIt) {
  std::string tag = requestTag();
  // The question mark of the target is written %3F, so the first request carries it encoded. The
  // search for "/ok?" and the tag then finds only the request that followed the redirect.
  Fetched up = fetch(servers.httpUrl("/redirect?to=") + servers.httpsUrl("/ok%3F" + tag));
  ASSERT_TRUE(up.result) << up.result.error().message;
  EXPECT_EQ(up.body, "kelm-ok");
  auto arrived = servers.log("/ok?" + tag);
  ASSERT_EQ(arrived.size(), 1u);
  EXPECT_EQ(arrived[0].scheme, "https");

  tag = requestTag();
  // The redirect is either the final answer or a failure, depending on the client.
  Fetched down = fetch(servers.httpsUrl("/redirect?to=") + servers.httpUrl("/ok%3F" + tag));
  if (down.result) {
    EXPECT_EQ(*down.result, 302);
  }
  // Whichever way the client answers, the log must show that no plain request went out.
  EXPECT_TRUE(servers.log("/ok?" + tag).empty());
}

TEST_F(HttpGet, DeliversALargeBodyWholeInChunksOfBoundedSize) {
  // Three full chunks and 12345 bytes more, so the body cannot arrive in fewer than four calls and
  // does not end on a chunk boundary.
  constexpr std::size_t kSize = 3 * kHttpChunkSize + 12345;
  Fetched f = fetch(servers.httpsUrl("/big/" + std::to_string(kSize)));
  ASSERT_TRUE(f.result) << f.result.error().message;
  // Compared inside EXPECT_TRUE because EXPECT_EQ would print both bodies on a failure.
  EXPECT_TRUE(f.body == pattern(kSize)) << "body differs, " << f.body.size() << " bytes";
  EXPECT_LE(f.largestChunk, kHttpChunkSize);
}

TEST_F(HttpGet, PassesAnUnaskedGzipBodyOnAsSent) {
  Fetched f = fetch(servers.httpUrl("/gzip"));
  ASSERT_TRUE(f.result) << f.result.error().message;
  ASSERT_GE(f.body.size(), 2u);
  // These two bytes open every gzip stream, so finding them shows that the body was not unpacked.
  EXPECT_EQ(f.body.substr(0, 2), "\x1f\x8b");
}

TEST_F(HttpGet, TransportFailures) {
  struct Case {
    const char* what;
    std::string url;
    std::chrono::milliseconds timeout;
  } cases[] = {
      {"a body silent for longer than the limit", servers.httpUrl("/slow/100/1500"), 700ms},
      {"a TLS server that never answers the handshake", "https://localhost:" + std::to_string(servers.silent) + "/ok",
       700ms},
      {"an HTTP server that never answers", "http://127.0.0.1:" + std::to_string(servers.silent) + "/ok", 700ms},
      {"a body cut short", servers.httpUrl("/short/1000/100"), kTimeout},
      {"a certificate without the host's name", "https://127.0.0.1:" + std::to_string(servers.https) + "/ok", kTimeout},
      {"TLS to a plain HTTP server", "https://localhost:" + std::to_string(servers.http) + "/ok", kTimeout},
      {"a refused connection", "http://127.0.0.1:1/ok", kTimeout},
      {"an unknown host", "http://kelm-test.invalid/ok", kTimeout},
      {"not a URL", "not a url", kTimeout},
      {"another scheme", "ftp://127.0.0.1/ok", kTimeout},
  };
  for (const auto& c : cases) {
    const auto started = std::chrono::steady_clock::now();
    Fetched f = fetch(c.url, c.timeout);
    ASSERT_FALSE(f.result) << c.what;
    EXPECT_FALSE(f.result.error().message.empty()) << c.what;
    const bool ofAUrl = c.url.find("://") == std::string::npos || c.url.starts_with("ftp:");
    EXPECT_EQ(f.result.error().is(ErrorKind::network), !ofAUrl) << c.what << ": " << f.result.error().message;
    // Not a measure of speed: an exchange cut by a limit may not hang on the client's clean-up.
    EXPECT_LT(std::chrono::steady_clock::now() - started, c.timeout + 5s) << c.what;
  }
}

// A stop ends an exchange long before its limits: the check of a start that ends while the update
// host is silent, or a download in the background, must not hold the program's end.
TEST_F(HttpGet, AStopEndsTheExchangeWhereverItWaits) {
  const std::string cases[] = {
      "https://localhost:" + std::to_string(servers.silent) + "/ok",  // the handshake never answered
      "http://127.0.0.1:" + std::to_string(servers.silent) + "/ok",   // the headers never come
      servers.httpUrl("/slow/100/30000"),                             // the body stops coming
  };
  for (const auto& url : cases) {
    std::stop_source stop;
    std::jthread stopper([&stop] {
      std::this_thread::sleep_for(300ms);
      stop.request_stop();
    });
    const auto started = std::chrono::steady_clock::now();
    const auto got = httpGet(
        {url, {}, 60s, 60s, stop.get_token()}, [](int) -> Result<> { return {}; },
        [](std::string_view) -> Result<> { return {}; });
    ASSERT_FALSE(got) << url;
    EXPECT_TRUE(got.error().is(ErrorKind::cancelled)) << url << ": " << got.error().message;
    // Not a measure of speed: the stop, not the 60 s limits, ended it.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 20s) << url;
  }
}

// Only the headers have a limit on the whole of their wait; a body that keeps coming is read to
// its end however long it takes.
TEST_F(HttpGet, ABodyThatKeepsComingIsNotCutByTheLimits) {
  Fetched f = fetch(servers.httpUrl("/slow/20/100"), 600ms);
  ASSERT_TRUE(f.result) << f.result.error().message;
  EXPECT_EQ(f.body, pattern(20));
}

TEST_F(HttpGet, AFailingHandlerEndsTheExchangeWithItsFailure) {
  // Shared by both exchanges: it stays 0 in the first, where the status handler fails before any
  // body, and reaches 1 in the second, where the first chunk is refused and no other may follow.
  int chunks = 0;
  auto refused = httpGet(
      {servers.httpUrl("/big/100000"), {}, kTimeout}, [](int) -> Result<> { return fail("status refused"); },
      [&](std::string_view) -> Result<> {
        ++chunks;
        return {};
      });
  ASSERT_FALSE(refused);
  // The handler's own message comes back unchanged, so a caller can tell its own refusal from a
  // transport failure.
  EXPECT_EQ(refused.error().message, "status refused");
  EXPECT_EQ(chunks, 0);

  auto stopped = httpGet(
      {servers.httpsUrl("/big/1000000"), {}, kTimeout}, [](int) -> Result<> { return {}; },
      [&](std::string_view) -> Result<> {
        ++chunks;
        return fail("disk full");
      });
  ASSERT_FALSE(stopped);
  EXPECT_EQ(stopped.error().message, "disk full");
  EXPECT_EQ(chunks, 1);
}

TEST_F(HttpGet, TheEnvironmentsProxyComesOnlyFromItsThreeVariables) {
  const std::string proxy = "http://127.0.0.1:" + std::to_string(servers.http);
  struct Case {
    const char* what;
    std::vector<std::pair<const char*, std::string>> env;
    bool https;
    bool viaProxy;  // false: direct, or (for an unresolvable host) failing
  } cases[] = {
      {"HTTP_PROXY for http", {{"HTTP_PROXY", proxy}}, false, true},
      {"HTTPS_PROXY for https", {{"HTTPS_PROXY", proxy}}, true, true},
      {"HTTPS_PROXY not for http", {{"HTTPS_PROXY", proxy}}, false, false},
      {"HTTP_PROXY not for https", {{"HTTP_PROXY", proxy}}, true, false},
      {"NO_PROXY names another host", {{"HTTPS_PROXY", proxy}, {"NO_PROXY", "example.org"}}, true, true},
      {"NO_PROXY names the host", {{"HTTPS_PROXY", proxy}, {"NO_PROXY", "example.org,localhost"}}, true, false},
      {"ALL_PROXY is not used", {{"ALL_PROXY", proxy}}, false, false},
      // Windows names its variables without regard to case, so only POSIX has these apart.
      {"lower-case http_proxy is not used", {{kWindows ? "ALL_PROXY" : "http_proxy", proxy}}, false, false},
      {"lower-case https_proxy is not used", {{kWindows ? "ALL_PROXY" : "https_proxy", proxy}}, true, false},
  };
  for (const auto& c : cases) {
    ScopedEnv env;
    for (const char* name :
         {"HTTP_PROXY", "HTTPS_PROXY", "NO_PROXY", "ALL_PROXY", "http_proxy", "https_proxy", "no_proxy", "all_proxy"})
      env.set(name, std::nullopt);
    for (const auto& [name, value] : c.env) env.set(name, value);
    const std::string tag = requestTag();
    // A host that does not resolve is reached over http only through the proxy.
    Fetched f = fetch(c.https ? servers.httpsUrl("/ok?" + tag) : "http://kelm-test.invalid/ok?" + tag);
    if (c.https || c.viaProxy) {
      ASSERT_TRUE(f.result) << c.what << ": " << f.result.error().message;
      EXPECT_EQ(f.body, "kelm-ok") << c.what;
    } else {
      EXPECT_FALSE(f.result) << c.what;
    }
    auto logged = servers.log(tag);
    ASSERT_EQ(logged.size(), c.https || c.viaProxy ? 1u : 0u) << c.what;
    if (!logged.empty()) {
      EXPECT_EQ(logged[0].proxied, c.viaProxy) << c.what;
    }
  }
}

// Squid as the proxy of the environment: a CONNECT for https, the absolute URL for http, and Basic
// authentication with the user part of the proxy URL, percent-decoded. A proxy that still asks is a
// failure of its own kind, whose text holds no credentials.
TEST_F(HttpGet, GoesThroughSquidWithTheCredentialsOfTheProxyUrl) {
  if (!servers.squid || !servers.squidAuth) GTEST_SKIP() << "squid is not installed";
  const std::string encoded = "kelm:p%40ss%3Aw%2Frd%25@";
  struct Case {
    const char* what;
    const test::Proxy& proxy;
    std::string user;  // the URL's user part
    bool https;
    bool passes;
  } cases[] = {
      {"an open proxy, https", *servers.squid, "", true, true},
      {"an open proxy, http", *servers.squid, "", false, true},
      {"Basic with the URL's user, https", *servers.squidAuth, encoded, true, true},
      {"Basic with the URL's user, http", *servers.squidAuth, encoded, false, true},
      {"no credentials, https", *servers.squidAuth, "", true, false},
      {"no credentials, http", *servers.squidAuth, "", false, false},
      {"a wrong password", *servers.squidAuth, "kelm:wrong-secret@", true, false},
  };
  for (const auto& c : cases) {
    // Wine's WinHTTP sends squid a request line for plain http that squid refuses (ERR_INVALID_URL)
    // and fails a tunnel that the proxy answers with 407 as a TLS failure (12157), sending no
    // credentials on CONNECT; Windows' WinHTTP reports the 407. Under Wine only the open tunnel runs.
    if (kWindows && (!c.https || &c.proxy == &*servers.squidAuth)) continue;
    const std::string tag = requestTag();
    const std::string seen = c.https ? "CONNECT localhost:" + std::to_string(servers.https) : "/ok?" + tag;
    const std::size_t before = c.proxy.logged(seen).size();
    Fetched f;
    {
      ScopedEnv env;
      for (const char* name :
           {"HTTP_PROXY", "HTTPS_PROXY", "NO_PROXY", "ALL_PROXY", "http_proxy", "https_proxy", "no_proxy", "all_proxy"})
        env.set(name, std::nullopt);
      env.set(c.https ? "HTTPS_PROXY" : "HTTP_PROXY", "http://" + c.user + "127.0.0.1:" + std::to_string(c.proxy.port));
      f = fetch(c.https ? servers.httpsUrl("/ok?" + tag) : servers.httpUrl("/ok?" + tag));
    }
    if (c.passes) {
      ASSERT_TRUE(f.result) << c.what << ": " << f.result.error().message;
      EXPECT_EQ(f.body, "kelm-ok") << c.what;
      // Squid logs a request when its connection ends, which Wine's WinHTTP keeps until the
      // process ends: there the 407 without credentials and their success show the proxy was used.
      if (!kWindows) {
        auto lines = c.proxy.logged(seen);
        for (int i = 0; i < 50 && lines.size() == before; ++i) {  // squid writes it a moment after
          std::this_thread::sleep_for(100ms);
          lines = c.proxy.logged(seen);
        }
        ASSERT_EQ(lines.size(), before + 1) << c.what;
        EXPECT_NE(lines.back().find(c.https ? "TCP_TUNNEL/200" : "/200"), std::string::npos) << lines.back();
        if (!c.user.empty()) {
          EXPECT_NE(lines.back().find(" kelm "), std::string::npos) << lines.back();
        }
      }
    } else {
      ASSERT_FALSE(f.result) << c.what;
      EXPECT_TRUE(f.result.error().is(ErrorKind::proxyAuth)) << c.what << ": " << f.result.error().message;
      EXPECT_EQ(f.result.error().message.find("kelm:"), std::string::npos) << f.result.error().message;
      EXPECT_EQ(f.result.error().message.find("secret"), std::string::npos) << f.result.error().message;
      EXPECT_TRUE(servers.log(tag).empty()) << c.what;
    }
  }
}

TEST(ProxyUrl, SplitsTheUserPartOffAndDecodesIt) {
  struct Case {
    std::string url;
    ProxyUrl split;
  } cases[] = {
      {"http://proxy:3128", {"http://proxy:3128", "", ""}},
      {"http://kelm:p%40ss%3Aw%2Frd%25@proxy:3128/", {"http://proxy:3128/", "kelm", "p@ss:w/rd%"}},
      {"http://user@proxy:3128", {"http://proxy:3128", "user", ""}},
      {"proxy.local:8080", {"proxy.local:8080", "", ""}},
      {"u:p@proxy.local:8080", {"proxy.local:8080", "u", "p"}},
      {"http://u:a@b@proxy:1", {"http://proxy:1", "u", "a@b"}},
      {"http://u:%zz%4@proxy:1", {"http://proxy:1", "u", "%zz%4"}},
      {"http://proxy:1/path@x", {"http://proxy:1/path@x", "", ""}},
      {"http://%C3%A9:%CE%B1@proxy:1", {"http://proxy:1", "\xc3\xa9", "\xce\xb1"}},
  };
  for (const auto& c : cases) {
    const ProxyUrl got = splitProxyUrl(c.url);
    EXPECT_EQ(got.url, c.split.url) << c.url;
    EXPECT_EQ(got.user, c.split.user) << c.url;
    EXPECT_EQ(got.password, c.split.password) << c.url;
  }
}

}  // namespace
}  // namespace kelm::os
