// The one place that includes <windows.h>; with it the scoped handle and the helpers at the Win32
// boundary (UTF-16 text, failure values from GetLastError).
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "base/result.h"

namespace kelm::os::win {

// Owns a kernel handle and closes it; null and INVALID_HANDLE_VALUE both mean "none".
class Handle {
 public:
  Handle() = default;
  explicit Handle(HANDLE handle) : handle_(handle) {}
  ~Handle() { reset(); }
  Handle(Handle&& other) noexcept : handle_(other.release()) {}
  Handle& operator=(Handle&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;

  HANDLE get() const { return handle_; }
  explicit operator bool() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }
  HANDLE release() { return std::exchange(handle_, nullptr); }
  void reset(HANDLE handle = nullptr) {
    if (*this) ::CloseHandle(handle_);
    handle_ = handle;
  }

 private:
  HANDLE handle_ = nullptr;
};

std::wstring wide(std::string_view utf8);
std::string narrow(std::wstring_view utf16);

// A path for the file calls: UTF-16, and for an absolute path too long for the classic limit the
// long form ("\\?\C:\…" or "\\?\UNC\server\…", separators made "\\", which that form
// does not do by itself). Shorter and relative paths stay as they are.
std::wstring widePath(std::string_view utf8);

// Runs the step (a Win32 call that returns success and leaves GetLastError on failure) and, while it
// fails because another program holds the file (sharing, lock or access-denied errors), runs it again
// for about 2 s. GetLastError is the last failure's when it returns false.
bool retryWhileHeld(const std::function<bool()>& step);

// Opens (creating if absent) for FILE_APPEND_DATA only, so that every write goes to the end of the
// file whoever else appends; shared for reading, writing and deleting.
Result<Handle> openForAppend(std::string_view path);

// Whether a Win32 error code says that the file or a folder on its path is not there.
inline bool isMissing(DWORD code) { return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND; }

// "<what>: <the system's text for the error code>"; of kind notFound for a missing file or path,
// cancelled for ERROR_CANCELLED (a declined prompt), else io.
[[nodiscard]] std::unexpected<Error> failWin(std::string_view what, DWORD code = ::GetLastError());

// "<algorithm> <what>: BCrypt status 0x…" for a BCrypt call that returned the NTSTATUS `status`.
[[nodiscard]] std::unexpected<Error> failBCrypt(std::string_view algorithm, std::string_view what, LONG status);

}  // namespace kelm::os::win
