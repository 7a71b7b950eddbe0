// The primary screen's size, as the window's initial size.
#pragma once

#include <utility>

namespace kelm::webhost {

// What the system reports, zeros included (platform part).
std::pair<int, int> reportedScreenSize();

// A reported width of 0 becomes 1280 and a height of 0 becomes 800, each on its own.
std::pair<int, int> screenSizeOr(std::pair<int, int> reported);

}  // namespace kelm::webhost
