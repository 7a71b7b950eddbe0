// The system's list of open handles (NtQuerySystemInformation, SystemHandleInformation), which names
// each handle's process and object type: for counting a process's handles where
// GetProcessHandleCount is not there (Wine answers 0), in tests/support/handle_count.cpp and the
// unit tests. Windows only.
#pragma once

#include <windows.h>

#include <algorithm>
#include <map>
#include <optional>
#include <vector>

namespace kelm::test {

// The entries of SystemHandleInformation (class 16), as the system lays them out.
struct HandleEntry {
  ULONG ownerPid;
  BYTE objectType;
  BYTE flags;
  USHORT value;
  PVOID object;
  ACCESS_MASK access;
};
struct HandleList {
  ULONG count;
  HandleEntry entries[1];
};

constexpr ULONG kSystemHandleInformation = 16;
constexpr LONG kInfoLengthMismatch = static_cast<LONG>(0xC0000004);
using QuerySystemInformation = LONG(NTAPI*)(ULONG, PVOID, ULONG, PULONG);

// The system's handle list, grown until it fits; empty when the system does not give it.
inline std::vector<BYTE> systemHandles() {
  const auto query = reinterpret_cast<QuerySystemInformation>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQuerySystemInformation")));
  if (query == nullptr) return {};
  std::vector<BYTE> buffer(1 << 16);
  for (;;) {
    ULONG needed = 0;
    const LONG status = query(kSystemHandleInformation, buffer.data(), static_cast<ULONG>(buffer.size()), &needed);
    if (status == kInfoLengthMismatch) {
      buffer.resize(std::max<std::size_t>(buffer.size() * 2, needed + 4096));
      continue;
    }
    return status >= 0 ? buffer : std::vector<BYTE>{};
  }
}

// The listed handles of one process by object type; nullopt when there is no list.
inline std::optional<std::map<int, int>> listedHandles(const std::vector<BYTE>& list, DWORD pid) {
  if (list.empty()) return std::nullopt;
  const auto* handles = reinterpret_cast<const HandleList*>(list.data());
  std::map<int, int> byType;
  for (ULONG i = 0; i < handles->count; ++i) {
    if (handles->entries[i].ownerPid == pid) ++byType[handles->entries[i].objectType];
  }
  return byType;
}

// The number of handles `pid` holds by the list; -1 when there is no list.
inline int listedHandleCount(DWORD pid) {
  const auto byType = listedHandles(systemHandles(), pid);
  if (!byType) return -1;
  int count = 0;
  for (const auto& [type, n] : *byType) count += n;
  return count;
}

}  // namespace kelm::test
