#include "os/window.h"

namespace kelm::os {

void bringToFront(std::intptr_t) {}

}  // namespace kelm::os
