// Counts the open handles of running processes, for the endurance run under Wine
// (bench/endurance_wine.py). Run it in the same WINEPREFIX as the program it looks at:
//
//   handle_count.exe PID|NAME
//   handle_count.exe --event-type
//
// For the process with that id, or every process whose executable has that file name (any case), it
// prints one line: "<pid> <count> <listed> <type>:<n> …". <count> is GetProcessHandleCount's answer;
// <listed> counts the process's entries in the system's handle list (NtQuerySystemInformation,
// SystemHandleInformation), each of which names its object type by number, so a count that grows
// also says which kind of handle grows. A system whose list is not there prints -1 for <listed>.
// --event-type prints the number of the event's object type in that list (-1 without a list).
// Exit status: 0 when every process was measured, 1 when none matched or one could not be opened,
// 2 for a bad command line.
#include <windows.h>

#include <shellapi.h>
#include <tlhelp32.h>

#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <cwctype>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "handle_list_win.h"

namespace {

using kelm::test::listedHandles;
using kelm::test::systemHandles;

std::wstring lowered(std::wstring text) {
  for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(c));
  return text;
}

// The ids of the processes whose executable is `name`.
std::vector<DWORD> processesNamed(const std::wstring& name) {
  std::vector<DWORD> found;
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return found;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
    if (lowered(entry.szExeFile) == lowered(name)) found.push_back(entry.th32ProcessID);
  }
  CloseHandle(snapshot);
  return found;
}

bool report(DWORD pid, const std::vector<BYTE>& list) {
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  DWORD count = 0;
  const bool counted = process != nullptr && GetProcessHandleCount(process, &count);
  const DWORD error = GetLastError();
  if (process != nullptr) CloseHandle(process);
  if (!counted) {
    std::fprintf(stderr, "handle_count: process %lu cannot be measured (error %lu)\n", pid, error);
    return false;
  }
  const auto byType = listedHandles(list, pid);
  int listed = -1;
  if (byType) {
    listed = 0;
    for (const auto& [type, n] : *byType) listed += n;
  }
  std::printf("%lu %lu %d", pid, count, listed);
  if (byType) {
    for (const auto& [type, n] : *byType) std::printf(" %d:%d", type, n);
  }
  std::printf("\n");
  return true;
}

// The object type of an event in the system's handle list, from an event of our own.
int eventType() {
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  const std::vector<BYTE> list = systemHandles();
  int type = -1;
  if (event != nullptr && !list.empty()) {
    const auto* handles = reinterpret_cast<const kelm::test::HandleList*>(list.data());
    for (ULONG i = 0; i < handles->count; ++i) {
      const auto& entry = handles->entries[i];
      if (entry.ownerPid == GetCurrentProcessId() && entry.value == reinterpret_cast<std::uintptr_t>(event)) {
        type = entry.objectType;
      }
    }
  }
  if (event != nullptr) CloseHandle(event);
  return type;
}

}  // namespace

int main() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (argv == nullptr || argc != 2) {
    std::fprintf(stderr, "usage: handle_count.exe PID|NAME|--event-type\n");
    return 2;
  }
  const std::wstring target = argv[1];
  LocalFree(argv);
  if (target == L"--event-type") {
    std::printf("%d\n", eventType());
    return 0;
  }
  wchar_t* end = nullptr;
  const unsigned long id = std::wcstoul(target.c_str(), &end, 10);
  const std::vector<DWORD> pids = *end == L'\0' ? std::vector<DWORD>{id} : processesNamed(target);
  if (pids.empty()) {
    std::fprintf(stderr, "handle_count: no such process\n");
    return 1;
  }
  const std::vector<BYTE> list = systemHandles();
  bool all = true;
  for (const DWORD pid : pids) all = report(pid, list) && all;
  std::fflush(stdout);
  return all ? 0 : 1;
}
