#include <winsock2.h>
#include <ws2tcpip.h>
// iphlpapi.h needs the types of winsock2.h.
#include <iphlpapi.h>

#include <cstring>
#include <vector>

#include "os/net.h"

namespace kelm::os {
namespace {

// The listener table of one address family with the owning process of every row; empty when it
// cannot be had.
std::vector<unsigned char> listenerTable(ULONG family) {
  std::vector<unsigned char> table;
  DWORD size = 0;
  for (int attempt = 0; attempt < 4; ++attempt) {
    const DWORD result = GetExtendedTcpTable(table.empty() ? nullptr : table.data(), &size, FALSE, family,
                                             TCP_TABLE_OWNER_PID_LISTENER, 0);
    if (result == NO_ERROR) return table;
    if (result != ERROR_INSUFFICIENT_BUFFER) return {};
    table.assign(size, 0);
  }
  return {};
}

bool loopbackV6(const UCHAR (&address)[16]) {
  static constexpr UCHAR kAny[16] = {};
  static constexpr UCHAR kMapped[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, 127, 0, 0, 1};
  return std::memcmp(address, kAny, 16) == 0 || std::memcmp(address, kMapped, 16) == 0;
}

}  // namespace

bool loopbackPortOwnedBy(unsigned short port, long pid) {
  const auto v4 = listenerTable(AF_INET);
  const auto v6 = listenerTable(AF_INET6);
  if (pid <= 0 || v4.empty()) return false;
  const DWORD owner = static_cast<DWORD>(pid);
  bool found = false;
  bool foreign = false;
  // Wine fills no owners (0, which on Windows is the idle process and owns no socket): such a row
  // cannot be told from ours, so only reported owners count as foreign.
  const auto seen = [&](DWORD rowOwner) {
    found = true;
    foreign = foreign || (rowOwner != 0 && rowOwner != owner);
  };
  const auto* rows4 = reinterpret_cast<const MIB_TCPTABLE_OWNER_PID*>(v4.data());
  for (DWORD i = 0; i < rows4->dwNumEntries; ++i) {
    const MIB_TCPROW_OWNER_PID& row = rows4->table[i];
    const DWORD address = ntohl(row.dwLocalAddr);
    if (ntohs(static_cast<u_short>(row.dwLocalPort)) == port && (address == INADDR_LOOPBACK || address == INADDR_ANY)) {
      seen(row.dwOwningPid);
    }
  }
  if (!v6.empty()) {
    const auto* rows6 = reinterpret_cast<const MIB_TCP6TABLE_OWNER_PID*>(v6.data());
    for (DWORD i = 0; i < rows6->dwNumEntries; ++i) {
      const MIB_TCP6ROW_OWNER_PID& row = rows6->table[i];
      if (ntohs(static_cast<u_short>(row.dwLocalPort)) == port && loopbackV6(row.ucLocalAddr)) seen(row.dwOwningPid);
    }
  }
  return found && !foreign;
}

}  // namespace kelm::os
