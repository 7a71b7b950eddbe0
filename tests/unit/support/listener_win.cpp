/*
 * The Winsock form of the reserved port: the constructor binds, and listen() opens it for
 * connections later.
 */
#include <winsock2.h>

#include "support/listener.h"

namespace kelm::test {

Listener::Listener() {
  WSADATA data;
  // Winsock must be started before the first socket call.
  WSAStartup(MAKEWORD(2, 2), &data);
  const SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  socket_ = static_cast<std::intptr_t>(s);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 asks for a free port, which getsockname then reports.
  bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
  int length = sizeof address;
  getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
}

Listener::~Listener() { closesocket(static_cast<SOCKET>(socket_)); }

void Listener::listen() { ::listen(static_cast<SOCKET>(socket_), 16); }

}  // namespace kelm::test
