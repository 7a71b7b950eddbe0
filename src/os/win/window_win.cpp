/*
 * Passes the window, carried as an integer, to SetForegroundWindow and ignores its result.
 */
#include "os/window.h"

#include "os/win/windows_internal.h"

namespace kelm::os {

void bringToFront(std::intptr_t window) { SetForegroundWindow(reinterpret_cast<HWND>(window)); }

}  // namespace kelm::os
