// The few things the fake does differently per system.
#pragma once

namespace kelm::fake {

// Standard streams carry bytes as they are (no line-end translation).
void useBinaryStdio();

// Listens on 127.0.0.1:port and answers every connection with a minimal HTTP 200 until the process is
// killed; returns only when the port cannot be opened.
void serveHttp(int port);

}  // namespace kelm::fake
