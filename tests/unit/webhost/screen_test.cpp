#include "webhost/screen.h"

#include <gtest/gtest.h>

namespace kelm::webhost {
namespace {

TEST(ScreenSizeOr, ReplacesEachZeroOnItsOwn) {
  struct Case {
    std::pair<int, int> reported;
    std::pair<int, int> used;
  } cases[] = {
      {{1920, 1080}, {1920, 1080}},
      {{0, 0}, {1280, 800}},
      {{0, 1080}, {1280, 1080}},
      {{1920, 0}, {1920, 800}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(screenSizeOr(c.reported), c.used);
  }
}

}  // namespace
}  // namespace kelm::webhost
