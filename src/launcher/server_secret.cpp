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
      // The unsigned byte keeps both indexes within 0 to 15 even for non-ASCII text; '?' (0x3F)
      // becomes %3F.
      out += kHex[byte >> 4];
      out += kHex[byte & 0xF];
    }
  }
  return out;
}

}  // namespace

ServerSecret newServerSecret() {
  ServerSecret secret;
  auto cookie = os::randomHex(kSecretBytes);
  if (!cookie) return {};
  secret.cookie = std::move(*cookie);
  for (std::string& token : secret.startTokens) {
    auto fresh = os::randomHex(kSecretBytes);
    if (!fresh) return {};
    token = std::move(*fresh);
  }
  return secret;
}

std::vector<std::string> secretEnvironment(const ServerSecret& secret) {
  std::string tokens;
  for (const std::string& token : secret.startTokens) tokens += (tokens.empty() ? "" : ",") + token;
  return {std::string(kCookieVariable) + "=" + secret.cookie, std::string(kStartTokenVariable) + "=" + tokens};
}

std::string startAddress(const ServerSecret& secret, Face face, std::string_view page) {
  const std::string_view origin = webhost::kAppOrigin;
  std::string_view path = page.starts_with(origin) ? page.substr(origin.size()) : "/";
  if (!path.starts_with('/')) path = "/";
  const std::string& token = secret.startTokens[static_cast<std::size_t>(face)];
  return std::string(origin) + std::string(kStartPath) + "?token=" + token + "&to=" + encoded(path);
}

}  // namespace kelm
