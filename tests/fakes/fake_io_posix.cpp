/*
 * Gives the fake its POSIX side: a blocking loopback server that answers one connection at a time
 * with a fixed reply, and streams that need no mode change.
 */
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

#include "fake_io.h"

namespace kelm::fake {

void useBinaryStdio() {}

void serveHttp(int port) {
  const int server = ::socket(AF_INET, SOCK_STREAM, 0);
  if (server < 0) return;
  // Lets the port be bound again while connections of an earlier run still linger in TIME_WAIT.
  const int yes = 1;
  ::setsockopt(server, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(server, 16) != 0) {
    ::close(server);
    return;
  }
  static constexpr char kAnswer[] = "HTTP/1.0 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";
  for (;;) {
    const int client = ::accept(server, nullptr, nullptr);
    // A failed accept is passed over, so the loop goes on.
    if (client < 0) continue;
    char request[4096];
    (void)::recv(client, request, sizeof request, 0);
    (void)::send(client, kAnswer, sizeof kAnswer - 1, MSG_NOSIGNAL);
    ::close(client);
  }
}

}  // namespace kelm::fake
