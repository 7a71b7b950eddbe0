#include "launcher/server_secret.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace kelm {
namespace {

TEST(StartAddress, LeadsToThePageOfOurOriginWithItsPathEncoded) {
  const ServerSecret secret{"c0ffee", {"5eed", "5eef", "5ef0"}};
  const std::string start = "http://127.0.0.1:8091/__kelm/start?token=5eed&to=";
  struct Case {
    std::string address;
    std::string to;
  } cases[] = {
      {"http://127.0.0.1:8091/", "/"},        {"http://127.0.0.1:8091/studio/login", "/studio/login"},
      {"http://127.0.0.1:8091/web", "/web"},  {"http://127.0.0.1:8091/a b?x=1&y=#z", "/a%20b%3Fx%3D1%26y%3D%23z"},
      {"http://127.0.0.1:8091/φ", "/%CF%86"}, {"http://127.0.0.1:8091", "/"},
      {"http://127.0.0.1:80910/x", "/"},      {"https://shop.example/away", "/"},
  };
  for (const auto& c : cases) EXPECT_EQ(startAddress(secret, Face::kiosk, c.address), start + c.to) << c.address;
  // Each face's window starts with a token of its own.
  EXPECT_EQ(startAddress(secret, Face::studio, "http://127.0.0.1:8091/studio/login"),
            "http://127.0.0.1:8091/__kelm/start?token=5eef&to=/studio/login");
  EXPECT_EQ(startAddress(secret, Face::web, "http://127.0.0.1:8091/web"),
            "http://127.0.0.1:8091/__kelm/start?token=5ef0&to=/web");
}

TEST(ServerSecret, FreshRandomValuesForPhpsEnvironmentOnly) {
  const ServerSecret first = newServerSecret();
  const ServerSecret second = newServerSecret();
  const auto isHex64 = [](const std::string& s) {
    return s.size() == 64 &&
           std::ranges::all_of(s, [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
  };
  EXPECT_TRUE(isHex64(first.cookie)) << first.cookie;
  std::vector<std::string> values{first.cookie};
  for (const std::string& token : first.startTokens) {
    EXPECT_TRUE(isHex64(token)) << token;
    values.push_back(token);
  }
  std::ranges::sort(values);
  EXPECT_EQ(std::ranges::adjacent_find(values), values.end()) << "a value came twice";
  EXPECT_NE(first.cookie, second.cookie);
  const auto& [kiosk, studio, web] = first.startTokens;
  EXPECT_EQ(secretEnvironment(first),
            (std::vector<std::string>{"KELM_WINDOW_SECRET=" + first.cookie,
                                      "KELM_WINDOW_START=" + kiosk + "," + studio + "," + web}));
}

}  // namespace
}  // namespace kelm
