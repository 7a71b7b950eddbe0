// The few calls on a native top-level window that the launcher makes itself.
#pragma once

#include <cstdint>

namespace kelm::os {

// SetForegroundWindow; nothing on POSIX (the window host raises its own window there).
void bringToFront(std::intptr_t window);

}  // namespace kelm::os
