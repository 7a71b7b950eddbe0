/*
 * Decides whether a process holds the listening sockets that loopback connections to a port can
 * reach. The kernel's TCP tables give the inodes of those sockets, and the links in the process's
 * fd folder give the inodes it has open. The two sets are then compared, so the inode text must
 * have the same form in both.
 */
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "os/net.h"

namespace kelm::os {
namespace {

constexpr const char* kListenState = "0A";

// Local addresses of /proc/net/tcp{,6} (hex in the kernel's byte order) that take connections to
// 127.0.0.1: 127.0.0.1, 0.0.0.0, :: and ::ffff:127.0.0.1.
bool reachesLoopback(const std::string& address) {
  return address == "0100007F" || address == "00000000" || address == "00000000000000000000000000000000" ||
         address == "0000000000000000FFFF00000100007F";
}

// The inodes of the listening sockets on the port; false when no table could be read.
bool listenerInodes(unsigned short port, std::set<std::string>& inodes) {
  bool readAny = false;
  for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    std::ifstream in(table);
    if (!in) continue;
    readAny = true;
    std::string line;
    std::getline(in, line);  // the heading
    while (std::getline(in, line)) {
      std::istringstream fields(line);
      std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
      fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
      const auto colon = local.rfind(':');
      if (!fields || state != kListenState || colon == std::string::npos) continue;
      // The local column is address:port in hex: 0100007F:1F90 has port 0x1F90, that is 8080.
      if (std::strtoul(local.c_str() + colon + 1, nullptr, 16) != port) continue;
      if (reachesLoopback(local.substr(0, colon))) inodes.insert(inode);
    }
  }
  return readAny;
}

std::set<std::string> socketsOf(long pid) {
  std::set<std::string> inodes;
  std::error_code ec;
  const std::string prefix = "socket:[";
  for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
    const std::string target = std::filesystem::read_symlink(entry.path(), ec).string();
    // From "socket:[12345]", 14 characters, the 8 of the prefix and the closing bracket are
    // dropped, leaving "12345". A descriptor closed in the meantime sets ec and is passed over.
    if (!ec && target.starts_with(prefix) && target.ends_with("]")) {
      inodes.insert(target.substr(prefix.size(), target.size() - prefix.size() - 1));
    }
  }
  return inodes;
}

}  // namespace

// Every listener found must belong to the process: one held only by another process makes the
// answer false, as does finding none.
bool loopbackPortOwnedBy(unsigned short port, long pid) {
  std::set<std::string> listeners;
  if (pid <= 0 || !listenerInodes(port, listeners) || listeners.empty()) return false;
  const std::set<std::string> ours = socketsOf(pid);
  for (const auto& inode : listeners) {
    if (!ours.contains(inode)) return false;
  }
  return true;
}

}  // namespace kelm::os
