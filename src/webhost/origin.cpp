#include "webhost/origin.h"

#include <algorithm>
#include <array>
#include <utility>

namespace kelm::webhost {
namespace {

constexpr std::string_view kOpaque = "null";

constexpr std::array<std::pair<std::string_view, std::string_view>, 4> kDefaultPorts = {{
    {"http", "80"}, {"https", "443"}, {"ws", "80"}, {"wss", "443"}}};

std::string lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; });
  return out;
}

bool allDigits(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::string originOf(std::string_view uri) {
  const auto colon = uri.find(':');
  if (colon == std::string_view::npos) {
    return std::string(kOpaque);
  }
  const std::string scheme = lower(uri.substr(0, colon));
  const auto known = std::find_if(kDefaultPorts.begin(), kDefaultPorts.end(),
                                  [&](const auto& entry) { return entry.first == scheme; });
  if (known == kDefaultPorts.end() || uri.substr(colon + 1, 2) != "//") {
    return std::string(kOpaque);
  }
  std::string_view authority = uri.substr(colon + 3);
  // A backslash ends the authority too, as browsers read it as a slash in these schemes.
  authority = authority.substr(0, authority.find_first_of("/?#\\"));
  if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
    authority.remove_prefix(at + 1);
  }
  // The port follows the last colon, unless that colon lies inside an IPv6 literal.
  std::string_view host = authority;
  std::string_view port;
  const auto portColon = authority.rfind(':');
  // In [::1] a bracket follows the last colon, so there is no port; in [::1]:8091 none does, and
  // 8091 is the port.
  if (portColon != std::string_view::npos && authority.find(']', portColon) == std::string_view::npos) {
    host = authority.substr(0, portColon);
    port = authority.substr(portColon + 1);
  }
  // allDigits is true for empty text, so a missing port passes.
  if (host.empty() || !allDigits(port)) {
    return std::string(kOpaque);
  }
  // 0080 becomes 80 and matches the http default; a lone 0 stays.
  while (port.size() > 1 && port.front() == '0') {
    port.remove_prefix(1);
  }
  std::string origin = scheme + "://" + lower(host);
  if (!port.empty() && port != known->second) {
    origin += ":";
    origin += port;
  }
  return origin;
}

}  // namespace kelm::webhost
