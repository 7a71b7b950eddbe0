/*
 * Converts text and paths between the program's UTF-8 and the UTF-16 of Win32, and turns system
 * failure codes into error values. File calls build on this: a path is widened and, if long,
 * prefixed before it reaches CreateFileW. Failures are read from GetLastError, so the code takes
 * care to keep that value intact across other calls.
 */
#include "os/win/windows_internal.h"

#include <cstdio>

#include "base/utf.h"

namespace kelm::os::win {

// wchar_t has 16 bits here, so units are copied one for one, surrogate pairs included.
std::wstring wide(std::string_view utf8) {
  const std::u16string text = utf8ToUtf16(utf8);
  return std::wstring(text.begin(), text.end());
}

std::string narrow(std::wstring_view utf16) {
  return utf16ToUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(utf16.data()), utf16.size()));
}

namespace {

// The classic limit of a path (MAX_PATH) less the 12 characters CreateDirectoryW keeps for an 8.3
// name inside the folder.
constexpr std::size_t kShortPathLimit = MAX_PATH - 12;
// Ten tries have nine pauses between them: 9 × 200 ms = 1.8 s.
constexpr int kHeldTries = 10;
constexpr DWORD kHeldPauseMs = 200;

// "C:\x" and "C:/x" pass; "C:x" does not, being relative to the drive's current folder.
bool isDriveAbsolute(std::wstring_view p) { return p.size() >= 3 && p[1] == L':' && (p[2] == L'\\' || p[2] == L'/'); }

// The third character keeps out "\\?\" and "\\.\" paths, which must not be prefixed again.
bool isUnc(std::wstring_view p) {
  return p.size() >= 3 && (p[0] == L'\\' || p[0] == L'/') && (p[1] == L'\\' || p[1] == L'/') && p[2] != L'?' &&
         p[2] != L'.';
}

}  // namespace

std::wstring widePath(std::string_view utf8) {
  std::wstring path = wide(utf8);
  // The limit is 260 - 12 = 248: a path of 247 units stays as it is, one of 248 gets the prefix.
  if (path.size() < kShortPathLimit || !(isDriveAbsolute(path) || isUnc(path))) return path;
  for (wchar_t& c : path)
    if (c == L'/') c = L'\\';
  // Dropping one leading backslash turns "\\server\share" into "\\?\UNC\server\share".
  if (isUnc(path)) return L"\\\\?\\UNC" + path.substr(1);
  return L"\\\\?\\" + path;
}

bool retryWhileHeld(const std::function<bool()>& step) {
  for (int attempt = 1;; ++attempt) {
    if (step()) return true;
    // Read at once and set again before returning, since calls in between may overwrite it.
    const DWORD code = ::GetLastError();
    const bool held = code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION || code == ERROR_ACCESS_DENIED;
    if (!held || attempt == kHeldTries) {
      ::SetLastError(code);
      return false;
    }
    ::Sleep(kHeldPauseMs);
  }
}

Result<Handle> openForAppend(std::string_view path) {
  Handle file(::CreateFileW(widePath(path).c_str(), FILE_APPEND_DATA,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
  // CreateFileW fails with INVALID_HANDLE_VALUE, which Handle counts as none.
  if (!file) return failWin("cannot open " + std::string(path));
  return file;
}

std::unexpected<Error> failWin(std::string_view what, DWORD code) {
  wchar_t* buffer = nullptr;
  // With ALLOCATE_BUFFER the system allocates the text and stores its address in buffer, hence the
  // cast and the LocalFree below.
  const DWORD length =
      ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string text = length > 0 ? narrow(std::wstring_view(buffer, length)) : "error " + std::to_string(code);
  if (buffer != nullptr) ::LocalFree(buffer);
  // System messages usually end in a full stop and CR LF, which would break up the composed text.
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '.'))
    text.pop_back();
  const ErrorKind kind = isMissing(code)           ? ErrorKind::notFound
                         : code == ERROR_CANCELLED ? ErrorKind::cancelled
                                                   : ErrorKind::io;
  return fail(kind, std::string(what) + ": " + text);
}

std::unexpected<Error> failBCrypt(std::string_view algorithm, std::string_view what, LONG status) {
  // "0x", eight digits and the terminator take 11 of the 16 bytes.
  char code[16];
  std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(status));
  return fail(std::string(algorithm) + " " + std::string(what) + ": BCrypt status " + code);
}

}  // namespace kelm::os::win
