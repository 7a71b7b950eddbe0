#include "os/private_dir.h"

#include "os/win/windows_internal.h"
// sddl.h needs the types of windows.h.
#include <sddl.h>

namespace kelm::os {

namespace {
// Protected (nothing inherited from the parent): full control for Administrators (BA) and SYSTEM
// (SY), passed on to files and folders below.
constexpr wchar_t kAdminOnly[] = L"D:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)";
}  // namespace

Result<> createAdminOnlyDir(std::string_view path) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(kAdminOnly, SDDL_REVISION_1, &descriptor, nullptr))
    return win::failWin("ConvertStringSecurityDescriptorToSecurityDescriptorW");
  SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
  const BOOL created = ::CreateDirectoryW(win::wide(path).c_str(), &attributes);
  const DWORD code = ::GetLastError();
  ::LocalFree(descriptor);
  if (!created) return win::failWin(std::string(path), code);
  return {};
}

}  // namespace kelm::os
