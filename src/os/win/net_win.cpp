/*
 * Checks whether a TCP port at a numeric IPv4 address accepts a connection within a time limit,
 * then closes the socket at once. Host names are not resolved: inet_pton rejects them and the
 * answer is false.
 */
#include <winsock2.h>
#include <ws2tcpip.h>

#include <string>

#include "os/net.h"

namespace kelm::os {

namespace {

bool startWinsock() {
  // Runs once per process, even with several threads calling; a failed start is remembered too.
  static const bool started = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  return started;
}

}  // namespace

bool tcpConnect(std::string_view host, unsigned short port, std::chrono::milliseconds timeout) {
  if (!startWinsock()) return false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  if (inet_pton(AF_INET, std::string(host).c_str(), &address.sin_addr) != 1) return false;

  const SOCKET s = WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
  if (s == INVALID_SOCKET) return false;
  u_long nonBlocking = 1;
  ioctlsocket(s, FIONBIO, &nonBlocking);
  bool connected = connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  if (!connected && WSAGetLastError() == WSAEWOULDBLOCK) {
    fd_set writable;
    fd_set failed;
    FD_ZERO(&writable);
    FD_ZERO(&failed);
    FD_SET(s, &writable);
    FD_SET(s, &failed);
    // 1500 ms becomes 1 s and 500000 µs.
    timeval limit{static_cast<long>(timeout.count() / 1000), static_cast<long>(timeout.count() % 1000) * 1000};
    // Winsock reports a refused connection in the except set, so waiting on it ends the wait
    // early.
    connected = select(0, nullptr, &writable, &failed, &limit) > 0 && FD_ISSET(s, &writable) != 0;
  }
  closesocket(s);
  return connected;
}

}  // namespace kelm::os
