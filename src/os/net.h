// TCP reachability on the loopback: the one network primitive the launcher needs besides HTTP.
#pragma once

#include <chrono>
#include <string_view>

namespace kelm::os {

// Tries one TCP connection to host:port (a numeric IPv4 address) within the time-out; closes it at
// once without sending anything. True when the connection was accepted.
bool tcpConnect(std::string_view host, unsigned short port, std::chrono::milliseconds timeout);

}  // namespace kelm::os
