// The application server's address, written once: PHP listens there, the launcher waits for that
// port, and its origin is the one the windows show and the page functions serve. PHP's
// request_guard.php spells the same address in its own language; a test holds the two together.
#pragma once

#include <string_view>

namespace kelm::webhost {

inline constexpr std::string_view kAppOrigin = "http://127.0.0.1:8091";

// The parts of the origin: "127.0.0.1:8091" (as PHP's -S takes it), its host and its port.
inline constexpr std::string_view kServerAddress = kAppOrigin.substr(kAppOrigin.find("://") + 3);
inline constexpr std::string_view kServerHost = kServerAddress.substr(0, kServerAddress.rfind(':'));
inline constexpr unsigned short kServerPort = [] {
  unsigned port = 0;
  for (const char digit : kServerAddress.substr(kServerAddress.rfind(':') + 1)) port = port * 10 + (digit - '0');
  return static_cast<unsigned short>(port);
}();

}  // namespace kelm::webhost
