/*
 * Puts a fallback in place of each zero in the size the platform part reports, before screenSize
 * passes it on.
 */
#include "webhost/screen.h"

#include "webhost/host.h"

namespace kelm::webhost {
namespace {

constexpr int kFallbackWidth = 1280;
constexpr int kFallbackHeight = 800;

}  // namespace

std::pair<int, int> screenSizeOr(std::pair<int, int> reported) {
  // {0, 1080} becomes {1280, 1080}.
  return {reported.first == 0 ? kFallbackWidth : reported.first,
          reported.second == 0 ? kFallbackHeight : reported.second};
}

std::pair<int, int> screenSize() {
  return screenSizeOr(reportedScreenSize());
}

}  // namespace kelm::webhost
