/*
 * Hands the address to the shell, which opens it with the program registered for it.
 */
#include "os/browser.h"

#include <string>

#include "os/win/windows_internal.h"
// shellapi.h needs the types of windows.h.
#include <shellapi.h>

namespace kelm::os {

Result<> openInBrowser(std::string_view address) {
  const auto result = reinterpret_cast<INT_PTR>(
      ::ShellExecuteW(nullptr, L"open", win::wide(address).c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  // The returned value is not a real handle: above 32 means success, the rest are error codes.
  if (result <= 32) return fail("ShellExecuteW open: result " + std::to_string(result));
  return {};
}

}  // namespace kelm::os
