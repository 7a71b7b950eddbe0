#include "webhost/navigation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kelm::webhost {
namespace {

constexpr std::string_view kOrigin = "http://127.0.0.1:8091";

TEST(NavigationRule, OnlyTheWindowsOriginStaysAndOnlyWebAndMailGoOutside) {
  struct Case {
    std::string_view uri;
    Navigation rule;
  } cases[] = {
      {"http://127.0.0.1:8091/studio/login", Navigation::stay},
      {"HTTP://127.0.0.1:8091", Navigation::stay},
      {"http://localhost:8091/", Navigation::openOutside},
      {"http://127.0.0.1:8092/", Navigation::openOutside},
      {"http://127.0.0.1:8091@evil.example/", Navigation::openOutside},
      {"https://127.0.0.1:8091/", Navigation::openOutside},
      {"https://shop.example/offer?x=1", Navigation::openOutside},
      {"MAILTO:info@shop.example", Navigation::openOutside},
      {"file:///C:/Windows/win.ini", Navigation::drop},
      {"javascript:alert(1)", Navigation::drop},
      {"about:blank", Navigation::drop},
      {"data:text/html,<b>x</b>", Navigation::drop},
      {"ms-settings:printers", Navigation::drop},
      {"no scheme at all", Navigation::drop},
      {"", Navigation::drop},
  };
  for (const auto& c : cases) EXPECT_EQ(navigationRule(c.uri, kOrigin), c.rule) << c.uri;
  EXPECT_EQ(navigationRule("file:///x", ""), Navigation::stay) << "a window without an origin shows everything";
}

// A window that hands nothing outside (the kiosk): web and mail addresses elsewhere are held and
// logged by their origin alone, other schemes dropped unlogged, its own origin shown.
TEST(LeaveWindowFor, AWindowWithoutLinksOutsideHoldsAndLogsTheOriginOnly) {
  std::vector<std::string> logged;
  const Confinement kiosk{std::string(kOrigin), false, [&](std::string_view line) { logged.emplace_back(line); }};
  struct Case {
    std::string_view uri;
    bool left;
    std::string_view line;
  } cases[] = {
      {"http://127.0.0.1:8091/order?mail=a@b.example", false, ""},
      {"https://shop.example/offer?mail=a@b.example", true,
       "window: a link to https://shop.example held: this window opens no other site"},
      {"MAILTO:info@shop.example", true, "window: a link to mailto: held: this window opens no other site"},
      {"file:///C:/Windows/win.ini", true, ""},
  };
  for (const auto& c : cases) {
    logged.clear();
    EXPECT_EQ(leaveWindowFor(c.uri, kiosk), c.left) << c.uri;
    EXPECT_EQ(logged, c.line.empty() ? std::vector<std::string>{} : std::vector<std::string>{std::string(c.line)})
        << c.uri;
  }
}

}  // namespace
}  // namespace kelm::webhost
