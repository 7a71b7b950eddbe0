#include "os/private_dir.h"

#include <vector>

#include "base/path.h"
#include "os/fs.h"
#include "os/win/windows_internal.h"
// These need the types of windows.h.
#include <aclapi.h>
#include <sddl.h>

namespace kelm::os {

namespace {
// Protected (nothing inherited from the parent): full control for Administrators (BA) and SYSTEM
// (SY), passed on to files and folders below.
constexpr wchar_t kAdminOnly[] = L"D:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)";

// The rights that let an account put, replace or delete what is in a folder, or change who may.
constexpr ACCESS_MASK kChangeRights = FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY | FILE_DELETE_CHILD | DELETE | WRITE_DAC |
                                      WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL;

// ERROR_SUCCESS, or why the folder was not made.
DWORD createWith(std::string_view path, const std::wstring& sddl) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &descriptor, nullptr))
    return ::GetLastError();
  SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
  const BOOL created = ::CreateDirectoryW(win::widePath(path).c_str(), &attributes);
  const DWORD code = created ? ERROR_SUCCESS : ::GetLastError();
  ::LocalFree(descriptor);
  return code;
}

// The TOKEN_USER of this process, in the buffer that holds it.
Result<std::vector<unsigned char>> tokenUser() {
  HANDLE raw = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &raw)) return win::failWin("OpenProcessToken");
  const win::Handle token(raw);
  DWORD size = 0;
  ::GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
  std::vector<unsigned char> buffer(size);
  if (size == 0 || !::GetTokenInformation(token.get(), TokenUser, buffer.data(), size, &size))
    return win::failWin("GetTokenInformation");
  return buffer;
}

Result<std::wstring> sidText(PSID sid) {
  LPWSTR text = nullptr;
  if (!::ConvertSidToStringSidW(sid, &text)) return win::failWin("ConvertSidToStringSidW");
  std::wstring result(text);
  ::LocalFree(text);
  return result;
}

// Owned by the user (not the administrators, whom an elevated token makes owners), protected,
// full control for the user and SYSTEM, passed on to everything created in it.
Result<std::wstring> userOnly(PSID user) {
  auto sid = sidText(user);
  if (!sid) return std::unexpected(sid.error());
  return L"O:" + *sid + L"D:P(A;OICI;FA;;;" + *sid + L")(A;OICI;FA;;;SY)";
}

// Whether this process runs as SYSTEM or with an elevated token: what it leaves for another
// process to run is then the administrators' alone. A token that cannot be asked counts as elevated,
// the stricter rights.
bool runsAsAdministrator(PSID user) {
  if (::IsWellKnownSid(user, WinLocalSystemSid)) return true;
  HANDLE raw = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &raw)) return true;
  const win::Handle token(raw);
  TOKEN_ELEVATION elevation{};
  DWORD size = 0;
  if (!::GetTokenInformation(token.get(), TokenElevation, &elevation, sizeof elevation, &size)) return true;
  return elevation.TokenIsElevated != 0;
}

bool trusted(PSID sid, PSID user) {
  return ::EqualSid(sid, user) || ::IsWellKnownSid(sid, WinLocalSystemSid) ||
         ::IsWellKnownSid(sid, WinBuiltinAdministratorsSid);
}

// Whether an access list lets anyone but the user, SYSTEM and the administrators change the folder.
bool othersMayChange(const ACL* dacl, PSID user) {
  if (dacl == nullptr) return true;  // no list: everyone may do everything
  for (DWORD i = 0; i < dacl->AceCount; ++i) {
    void* ace = nullptr;
    if (!::GetAce(const_cast<ACL*>(dacl), i, &ace)) return true;
    const auto* header = static_cast<const ACE_HEADER*>(ace);
    if (header->AceType != ACCESS_ALLOWED_ACE_TYPE || (header->AceFlags & INHERIT_ONLY_ACE)) continue;
    const auto* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(ace);
    PSID sid = const_cast<DWORD*>(&allowed->SidStart);
    if ((allowed->Mask & kChangeRights) != 0 && !trusted(sid, user)) return true;
  }
  return false;
}

// An existing entry, examined through a handle on the entry itself (a link is not followed).
Result<> checkExisting(const std::string& path, PSID user) {
  const win::Handle handle(::CreateFileW(win::widePath(path).c_str(), READ_CONTROL | FILE_READ_ATTRIBUTES,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                         FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!handle) return win::failWin("cannot open " + path);
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(handle.get(), &info)) return win::failWin("cannot examine " + path);
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) || !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
    return fail(ErrorKind::refused, path + ": not a folder of its own (a link or a file)");
  PSID owner = nullptr;
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  const DWORD code =
      ::GetSecurityInfo(handle.get(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner,
                        nullptr, &dacl, nullptr, &descriptor);
  if (code != ERROR_SUCCESS) return win::failWin("cannot read the rights of " + path, code);
  Result<> verdict;
  if (owner == nullptr || !::EqualSid(owner, user))
    verdict = fail(ErrorKind::refused, path + ": belongs to another account");
  else if (othersMayChange(dacl, user))
    verdict = fail(ErrorKind::refused, path + ": other accounts may change it");
  ::LocalFree(descriptor);
  return verdict;
}

}  // namespace

Result<> createAdminOnlyDir(std::string_view path) {
  const DWORD code = createWith(path, kAdminOnly);
  if (code != ERROR_SUCCESS) return win::failWin(std::string(path), code);
  return {};
}

Result<> createRunScriptDir(std::string_view path) {
  auto buffer = tokenUser();
  if (!buffer) return std::unexpected(buffer.error());
  PSID user = reinterpret_cast<const TOKEN_USER*>(buffer->data())->User.Sid;
  auto sddl = runsAsAdministrator(user) ? Result<std::wstring>(kAdminOnly) : userOnly(user);
  if (!sddl) return std::unexpected(sddl.error());
  const DWORD code = createWith(path, *sddl);
  if (code != ERROR_SUCCESS) return win::failWin("cannot create folder " + std::string(path), code);
  return {};
}

Result<> claimUserDir(std::string_view path) {
  if (auto parent = createDirs(parentPath(path)); !parent) return parent;
  auto buffer = tokenUser();
  if (!buffer) return std::unexpected(buffer.error());
  PSID user = reinterpret_cast<const TOKEN_USER*>(buffer->data())->User.Sid;
  const auto sddl = userOnly(user);
  if (!sddl) return std::unexpected(sddl.error());
  const DWORD code = createWith(path, *sddl);
  if (code == ERROR_SUCCESS) return {};
  if (code != ERROR_ALREADY_EXISTS) return win::failWin("cannot create folder " + std::string(path), code);
  return checkExisting(std::string(path), user);
}

}  // namespace kelm::os
