#include "os/http.h"

#include <algorithm>

namespace kelm::os {
namespace {

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "%XX" becomes its byte; a "%" without two hexadecimal digits stays as written.
std::string percentDecoded(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const int high = text[i] == '%' && i + 2 < text.size() ? hexDigit(text[i + 1]) : -1;
    const int low = high >= 0 ? hexDigit(text[i + 2]) : -1;
    if (low < 0) {
      out += text[i];
      continue;
    }
    out += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return out;
}

}  // namespace

ProxyUrl splitProxyUrl(std::string_view url) {
  const std::size_t scheme = url.find("://");
  const std::size_t hostStart = scheme == std::string_view::npos ? 0 : scheme + 3;
  const std::size_t authorityEnd = std::min(url.find_first_of("/?#", hostStart), url.size());
  // The last "@" of the authority ends the user part: a password may hold an unescaped "@".
  const std::size_t at = url.substr(0, authorityEnd).rfind('@');
  if (at == std::string_view::npos || at < hostStart) return {std::string(url), "", ""};
  const std::string_view userInfo = url.substr(hostStart, at - hostStart);
  const std::size_t colon = userInfo.find(':');
  ProxyUrl split;
  split.url = std::string(url.substr(0, hostStart)) + std::string(url.substr(at + 1));
  split.user = percentDecoded(userInfo.substr(0, colon));
  if (colon != std::string_view::npos) split.password = percentDecoded(userInfo.substr(colon + 1));
  return split;
}

}  // namespace kelm::os
