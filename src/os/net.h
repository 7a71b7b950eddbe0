// TCP on the loopback: reachability of a port and who listens on it.
#pragma once

#include <chrono>
#include <string_view>

namespace kelm::os {

// Tries one TCP connection to host:port (a numeric IPv4 address) within the time-out; closes it at
// once without sending anything. True when the connection was accepted.
bool tcpConnect(std::string_view host, unsigned short port, std::chrono::milliseconds timeout);

// Whether the listeners that can take a connection to 127.0.0.1:port (TCP sockets listening on that
// port at 127.0.0.1, 0.0.0.0, :: or ::ffff:127.0.0.1) all belong to process `pid`, and there is at
// least one. Windows: the owning process ids of GetExtendedTcpTable; POSIX: the sockets' inodes in
// /proc/net/tcp and tcp6 found among /proc/<pid>/fd. False when the tables cannot be read. Where
// the system reports no owner for a listener (Wine gives 0), that listener is not held against pid.
bool loopbackPortOwnedBy(unsigned short port, long pid);

}  // namespace kelm::os
