/*
 * Gives the fake its Windows side: standard streams switched to binary, and a blocking Winsock
 * server on loopback that answers one connection at a time with a fixed reply.
 */
#include <winsock2.h>
#include <ws2tcpip.h>

#include <fcntl.h>
#include <io.h>

#include <cstdint>
#include <cstdio>

#include "fake_io.h"

namespace kelm::fake {

void useBinaryStdio() {
  // In text mode the C runtime would write each line feed as two bytes, so "ok\n" would leave as 4
  // bytes instead of 3.
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
}

void serveHttp(int port) {
  WSADATA data;
  // Winsock has to be started before the first socket call.
  if (::WSAStartup(MAKEWORD(2, 2), &data) != 0) return;
  const SOCKET server = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (server == INVALID_SOCKET) return;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(server, 16) != 0) {
    ::closesocket(server);
    return;
  }
  static constexpr char kAnswer[] = "HTTP/1.0 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";
  for (;;) {
    const SOCKET client = ::accept(server, nullptr, nullptr);
    if (client == INVALID_SOCKET) continue;
    char request[4096];
    (void)::recv(client, request, sizeof request, 0);
    (void)::send(client, kAnswer, sizeof kAnswer - 1, 0);
    ::closesocket(client);
  }
}

}  // namespace kelm::fake
