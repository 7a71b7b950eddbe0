#include "os/registry.h"

#include "os/win/windows_internal.h"

namespace kelm::os {

namespace {

HKEY rootKey(RegistryRoot root) { return root == RegistryRoot::localMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER; }

}  // namespace

// KEY_WOW64_64KEY names the native view explicitly. A 64-bit process sees that view anyway; the
// flag keeps the keys right should the program ever be built for 32 bits, where the default view
// would be the redirected WOW6432Node one.
bool canOpenKeyForWriting(RegistryRoot root, std::string_view subkey) {
  HKEY key = nullptr;
  if (::RegOpenKeyExW(rootKey(root), win::wide(subkey).c_str(), 0, KEY_WRITE | KEY_WOW64_64KEY, &key) != ERROR_SUCCESS)
    return false;
  ::RegCloseKey(key);
  return true;
}

Result<std::string> readRegistryString(RegistryRoot root, std::string_view subkey, std::string_view name) {
  const std::wstring key = win::wide(subkey);
  const std::wstring value = win::wide(name);
  DWORD bytes = 0;
  const DWORD flags = RRF_RT_REG_SZ | RRF_SUBKEY_WOW6464KEY;
  LSTATUS status = ::RegGetValueW(rootKey(root), key.c_str(), value.c_str(), flags, nullptr, nullptr, &bytes);
  std::wstring text(bytes / sizeof(wchar_t) + 1, L'\0');
  if (status == ERROR_SUCCESS)
    status = ::RegGetValueW(rootKey(root), key.c_str(), value.c_str(), flags, nullptr, text.data(), &bytes);
  if (status != ERROR_SUCCESS) {
    const bool missing = status == ERROR_FILE_NOT_FOUND || status == ERROR_PATH_NOT_FOUND;
    return failAs(Error{"", missing ? ErrorKind::notFound : ErrorKind::io},
                  win::failWin("registry " + std::string(subkey), status).error().message);
  }
  text.resize(wcsnlen(text.c_str(), text.size()));
  return win::narrow(text);
}

Result<> deleteRegistryKey(RegistryRoot root, std::string_view subkey) {
  const LSTATUS status = ::RegDeleteKeyExW(rootKey(root), win::wide(subkey).c_str(), KEY_WOW64_64KEY, 0);
  if (status != ERROR_SUCCESS) return win::failWin("cannot delete registry key " + std::string(subkey), status);
  return {};
}

}  // namespace kelm::os
