#include "launcher/server_secret.h"

#include "os/random.h"
#include "webhost/app_address.h"

namespace kelm {

namespace {

constexpr std::size_t kSecretBytes = 32;
constexpr std::string_view kStartPath = "/__kelm/start";

// Percent-encodes everything but unreserved characters and "/".
std::string encoded(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
        std::string_view("-._~/").find(c) != std::string_view::npos) {
      out += c;
    } else {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 0xF];
    }
  }
  return out;
}

}  // namespace

ServerSecret newServerSecret() {
  auto cookie = os::randomHex(kSecretBytes);
  auto token = os::randomHex(kSecretBytes);
  if (!cookie || !token) return {};
  return {std::move(*cookie), std::move(*token)};
}

std::vector<std::string> secretEnvironment(const ServerSecret& secret) {
  return {std::string(kCookieVariable) + "=" + secret.cookie,
          std::string(kStartTokenVariable) + "=" + secret.startToken};
}

std::string startAddress(const ServerSecret& secret, std::string_view page) {
  const std::string_view origin = webhost::kAppOrigin;
  std::string_view path = page.starts_with(origin) ? page.substr(origin.size()) : "/";
  if (!path.starts_with('/')) path = "/";
  return std::string(origin) + std::string(kStartPath) + "?token=" + secret.startToken + "&to=" + encoded(path);
}

}  // namespace kelm
