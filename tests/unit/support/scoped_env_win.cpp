/*
 * Reads and writes the process environment through the wide API, converting names and values from
 * and to UTF-8.
 */
#include <windows.h>

#include "base/utf.h"
#include "support/scoped_env.h"

namespace kelm::test {

namespace {

std::wstring wide(const std::string& s) {
  const std::u16string u = utf8ToUtf16(s);
  return std::wstring(u.begin(), u.end());
}

}  // namespace

void setEnvVar(const std::string& name, const std::optional<std::string>& value) {
  // A null value removes the variable. The converted text lives until the call has returned.
  SetEnvironmentVariableW(wide(name).c_str(), value ? wide(*value).c_str() : nullptr);
}

std::optional<std::string> getEnvVar(const std::string& name) {
  const std::wstring n = wide(name);
  // This size counts the final null, the second call's result does not: "abc" gives 4, then 3,
  // hence the resize.
  const DWORD size = GetEnvironmentVariableW(n.c_str(), nullptr, 0);
  if (size == 0) return std::nullopt;
  std::wstring buffer(size, L'\0');
  const DWORD got = GetEnvironmentVariableW(n.c_str(), buffer.data(), size);
  buffer.resize(got);
  return utf16ToUtf8(std::u16string(buffer.begin(), buffer.end()));
}

}  // namespace kelm::test
