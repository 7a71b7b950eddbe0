/*
 * Finds the user who started this process, as a SID string. A process snapshot gives the parent's
 * id, creation times confirm that the id still belongs to the parent, and the parent's token names
 * the user. A failed step returns an error, never our own account in its place.
 */
#include "os/account.h"

#include <vector>

#include "os/win/windows_internal.h"
// These need the types of windows.h.
#include <sddl.h>
#include <tlhelp32.h>

namespace kelm::os {
namespace {

Result<DWORD> parentProcessId() {
  win::Handle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot) return win::failWin("CreateToolhelp32Snapshot");
  const DWORD self = ::GetCurrentProcessId();
  PROCESSENTRY32W entry{};
  // Process32FirstW fails unless the structure's size is filled in beforehand.
  entry.dwSize = sizeof entry;
  for (BOOL more = ::Process32FirstW(snapshot.get(), &entry); more; more = ::Process32NextW(snapshot.get(), &entry)) {
    if (entry.th32ProcessID == self) return entry.th32ParentProcessID;
  }
  return fail("the parent process is not known");
}

// Joins the two halves into one number so that times compare directly: high 1 and low 5 give
// 4294967301. Returns 0 when the times cannot be read.
ULONGLONG creationTime(HANDLE process) {
  FILETIME created{}, exited{}, kernel{}, user{};
  if (!::GetProcessTimes(process, &created, &exited, &kernel, &user)) return 0;
  return (static_cast<ULONGLONG>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
}

}  // namespace

Result<std::string> parentProcessUserSid() {
  const auto parentId = parentProcessId();
  if (!parentId) return std::unexpected(parentId.error());
  win::Handle parent(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, *parentId));
  if (!parent) return win::failWin("OpenProcess");
  // A process id is reused once its process has ended; the one who started us is older than us.
  const ULONGLONG born = creationTime(parent.get());
  // Checked after opening, because the open handle keeps the id from passing to another process
  // while the token is read. If our own time reads as 0, this fails as well.
  if (born == 0 || born > creationTime(::GetCurrentProcess())) return fail("the parent process has ended");
  HANDLE rawToken = nullptr;
  if (!::OpenProcessToken(parent.get(), TOKEN_QUERY, &rawToken)) return win::failWin("OpenProcessToken");
  win::Handle token(rawToken);
  // A SID varies in length, so the first call passes no buffer and only learns the size.
  DWORD size = 0;
  ::GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
  std::vector<unsigned char> buffer(size);
  if (size == 0 || !::GetTokenInformation(token.get(), TokenUser, buffer.data(), size, &size))
    return win::failWin("GetTokenInformation");
  // The Sid pointer inside leads back into buffer, which must therefore outlive the conversion to
  // text.
  const auto* user = reinterpret_cast<const TOKEN_USER*>(buffer.data());
  LPWSTR text = nullptr;
  if (!::ConvertSidToStringSidW(user->User.Sid, &text)) return win::failWin("ConvertSidToStringSidW");
  std::string sid = win::narrow(text);
  ::LocalFree(text);
  return sid;
}

}  // namespace kelm::os
