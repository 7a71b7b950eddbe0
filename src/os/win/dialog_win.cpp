/*
 * Shows a message box without an owner window and returns the pressed button's id, or 0 on
 * failure.
 */
#include "os/dialog.h"

#include "os/win/windows_internal.h"

namespace kelm::os {

int showMessageBox(std::string_view text, std::string_view caption, unsigned style) {
  return ::MessageBoxW(nullptr, win::wide(text).c_str(), win::wide(caption).c_str(), style);
}

}  // namespace kelm::os
