#include "webhost/navigation.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace kelm::webhost
