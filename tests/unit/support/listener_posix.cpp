/*
 * Reserves a loopback port without accepting on it yet, so a test knows the number before anything
 * answers there.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "support/listener.h"

namespace kelm::test {

Listener::Listener() : socket_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const int fd = static_cast<int>(socket_);
  // The port in the address is still 0, so the system picks a free one; getsockname then reads it
  // back.
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
}

Listener::~Listener() { close(static_cast<int>(socket_)); }

void Listener::listen() { ::listen(static_cast<int>(socket_), 16); }

}  // namespace kelm::test
