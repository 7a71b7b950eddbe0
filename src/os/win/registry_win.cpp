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

Result<> deleteRegistryKey(RegistryRoot root, std::string_view subkey) {
  const LSTATUS status = ::RegDeleteKeyExW(rootKey(root), win::wide(subkey).c_str(), KEY_WOW64_64KEY, 0);
  if (status != ERROR_SUCCESS) return win::failWin("cannot delete registry key " + std::string(subkey), status);
  return {};
}

}  // namespace kelm::os
