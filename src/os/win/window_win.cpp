#include "os/window.h"

#include "os/win/windows.h"

namespace kelm::os {

void bringToFront(std::intptr_t window) { SetForegroundWindow(reinterpret_cast<HWND>(window)); }

void showMaximized(std::intptr_t window) { ShowWindow(reinterpret_cast<HWND>(window), SW_SHOWMAXIMIZED); }

}  // namespace kelm::os
