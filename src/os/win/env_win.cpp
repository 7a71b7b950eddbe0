/*
 * Reads variables, the temporary folder and the user name into wide buffers and returns them
 * narrowed. Failures are not reported as errors: callers get nullopt, an empty result or "."
 * instead.
 */
#include "os/env.h"

#include "os/system_temp.h"
#include "os/win/windows_internal.h"

namespace kelm::os {

using win::narrow;
using win::wide;

std::optional<std::string> getEnv(std::string_view name) {
  const std::wstring key = wide(name);
  std::wstring value(64, L'\0');
  // Loops because the variable may grow between learning its size and reading it.
  for (;;) {
    ::SetLastError(ERROR_SUCCESS);
    const DWORD n = ::GetEnvironmentVariableW(key.c_str(), value.data(), static_cast<DWORD>(value.size()));
    // Zero means absent or empty; the error code cleared beforehand tells the two apart.
    if (n == 0) {
      if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return std::string();  // set, and empty
    }
    // On success n leaves out the null. A value of 100 characters returns 101 for the 64-character
    // buffer, then 100 for the one resized to 101.
    if (n < value.size()) return narrow(std::wstring_view(value.data(), n));
    value.resize(n);  // n counts the terminating null here
  }
}

std::vector<std::string> environment() {
  std::vector<std::string> entries;
  wchar_t* block = ::GetEnvironmentStringsW();
  if (block == nullptr) return entries;
  // The block is a run of null-terminated strings closed by an empty one; "A=1" advances the
  // pointer by 4.
  for (const wchar_t* entry = block; *entry != L'\0';) {
    const std::wstring_view text(entry);
    entries.push_back(narrow(text));
    entry += text.size() + 1;
  }
  ::FreeEnvironmentStringsW(block);
  return entries;
}

std::string systemTempDir() {
  std::wstring buffer(MAX_PATH + 1, L'\0');
  const DWORD n = ::GetTempPathW(static_cast<DWORD>(buffer.size()), buffer.data());
  // A result above the buffer size is the length needed, with no path written.
  if (n == 0 || n > buffer.size()) return ".";
  return narrow(std::wstring_view(buffer.data(), n));
}

std::string userName() {
  std::wstring buffer(257, L'\0');  // the longest name Windows allows, and its null
  DWORD size = static_cast<DWORD>(buffer.size());
  if (!::GetUserNameW(buffer.data(), &size) || size == 0) return "";
  return narrow(std::wstring_view(buffer.data(), size - 1));  // size counts the null
}

}  // namespace kelm::os
