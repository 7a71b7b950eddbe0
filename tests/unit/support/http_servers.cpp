#include "support/http_servers.h"

#include <atomic>
#include <chrono>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "base/platform.h"
#include "os/env.h"
#include "os/fs.h"
#include "os/http.h"

namespace kelm::test {
namespace {

bool equalNoCase(std::string_view a, std::string_view b) {
  // Setting bit 0x20 folds case: 'H' (0x48) and 'h' (0x68) both become 0x68, while digits and '-'
  // already carry the bit. The size check comes first because std::equal reads as many characters
  // of b as a has.
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return (x | 0x20) == (y | 0x20); });
}

}  // namespace

std::vector<std::string> LoggedRequest::header(std::string_view name) const {
  std::vector<std::string> values;
  for (const auto& [n, v] : headers)
    if (equalNoCase(n, name)) values.push_back(v);
  return values;
}

std::string Servers::httpUrl(std::string_view path) const {
  return "http://127.0.0.1:" + std::to_string(http) + std::string(path);
}

std::string Servers::httpsUrl(std::string_view path) const {
  return "https://localhost:" + std::to_string(https) + std::string(path);
}

std::vector<LoggedRequest> Servers::log(std::string_view containing) const {
  std::string body;
  auto got = os::httpGet({httpUrl("/_log"), {}, std::chrono::seconds(10)}, [](int) -> Result<> { return {}; },
                         [&](std::string_view chunk) -> Result<> {
                           // The body may arrive in several pieces, so it is gathered whole before
                           // it is parsed.
                           body += chunk;
                           return {};
                         });
  EXPECT_TRUE(got.has_value()) << (got ? "" : got.error().message);
  std::vector<LoggedRequest> requests;
  // A failed fetch has already failed the test; the empty list spares the parser an incomplete
  // body.
  if (!got) return requests;
  for (const auto& entry : nlohmann::json::parse(body)) {
    LoggedRequest r{entry["method"], entry["path"], entry["scheme"], entry["proxied"], {}};
    if (r.path.find(containing) == std::string::npos) continue;
    for (const auto& h : entry["headers"]) r.headers.emplace_back(h[0], h[1]);
    requests.push_back(std::move(r));
  }
  return requests;
}

std::optional<Servers> liveServers() {
  std::string state = os::envOr(kHttpStateVariable);
  if (state.empty()) return std::nullopt;
  // The runner gives a path of the Linux host; Wine sees that file system as drive Z:.
  if (kWindows && state.front() == '/') state = "Z:" + state;
  std::ifstream in(os::fsPath(state));
  std::stringstream text;
  text << in.rdbuf();
  auto json = nlohmann::json::parse(text.str(), nullptr, false);
  if (json.is_discarded()) {
    ADD_FAILURE() << "cannot read the servers' state file " << state;
    return std::nullopt;
  }
  Servers servers;
  servers.http = json["http"];
  servers.https = json["https"];
  servers.silent = json.value("silent", 0);
  const auto proxy = [&](const char* name) -> std::optional<Proxy> {
    if (!json.contains(name)) return std::nullopt;
    std::string log = json[name]["access_log"];
    if (kWindows && log.front() == '/') log = "Z:" + log;
    return Proxy{json[name]["port"], log};
  };
  servers.squid = proxy("squid");
  servers.squidAuth = proxy("squid_auth");
  return servers;
}

std::vector<std::string> Proxy::logged(std::string_view containing) const {
  std::ifstream in(os::fsPath(accessLog));
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    if (line.find(containing) != std::string::npos) lines.push_back(line);
  }
  return lines;
}

// Must be called while a test runs, as there is no current test info otherwise. The clock tells
// runs apart, the counter calls within one tick.
std::string requestTag() {
  static std::atomic<int> counter{0};
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  return std::string(kWindows ? "win-" : "posix-") + info->test_suite_name() + "-" + info->name() + "-" +
         std::to_string(std::chrono::system_clock::now().time_since_epoch().count()) + "-" +
         std::to_string(counter++);
}

}  // namespace kelm::test
