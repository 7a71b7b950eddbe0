#include "launcher/update/trust.h"

#include <ctime>
#include <optional>

#include "base/base64.h"
#include "base/json.h"
#include "base/rfc3339.h"
#include "base/strformat.h"
#include "base/text.h"
#include "launcher/build_settings.h"
#include "launcher/update/update_messages.h"
#include "launcher/update/version.h"
#include "os/signature.h"

namespace kelm {

namespace {

constexpr std::string_view kHttps = "https://";
// What the pinned key signs in a rotation record before the key and the expiry: nothing else it
// signs begins so.
constexpr std::string_view kNextKeyContext = "tivara-kelm-next-key\n";

// An uncompressed P-256 public key: 0x04, X, Y.
constexpr std::size_t kP256PointSize = 65;

struct RotationFields {
  std::string key, expires, signature;
};

// The three strings of a rotation record; nullopt for anything else.
std::optional<RotationFields> decodeRotation(std::string_view record) {
  const auto document = nlohmann::json::parse(record, nullptr, false);
  if (!document.is_object()) return std::nullopt;
  RotationFields fields;
  for (auto [name, field] : {std::pair{"key", &fields.key}, std::pair{"expires", &fields.expires},
                             std::pair{"signature", &fields.signature}}) {
    const auto found = document.find(name);
    if (found == document.end() || !found->is_string()) return std::nullopt;
    *field = found->get<std::string>();
  }
  return fields;
}

Result<> httpsOnly(std::string_view url) {
  if (url.starts_with(kHttps)) return {};
  return fail(ErrorKind::refused, strformat(msg::kNotHttps, url));
}

}  // namespace

bool manifestsSigned() { return !kUpdatePublicKey.empty(); }

Result<> verifyManifest(std::string_view bytes, std::string_view signatureText, std::string_view publicKeyBase64) {
  const auto key = decodeBase64(publicKeyBase64);
  if (!key) return fail("the built-in update key is not base64");
  const auto signature = decodeBase64(trim(signatureText));
  if (!signature) return fail(ErrorKind::refused, std::string(msg::kManifestBadSignature));
  // The outer result says whether the check could run, the inner bool whether the signature holds;
  // both must be tested.
  const auto valid = os::verifyP256(*key, bytes, *signature);
  if (!valid) return std::unexpected(valid.error());
  if (!*valid) return fail(ErrorKind::refused, std::string(msg::kManifestBadSignature));
  return {};
}

Result<std::string> rotatedKey(std::string_view record, std::string_view pinnedKey, std::int64_t now) {
  const auto refused = [] { return fail(ErrorKind::refused, std::string(msg::kRotationBad)); };
  const auto fields = decodeRotation(record);
  if (!fields) return refused();
  const auto point = decodeBase64(fields->key);
  if (!point || point->size() != kP256PointSize || (*point)[0] != '\x04') return refused();
  const std::string message = std::string(kNextKeyContext) + fields->key + "\n" + fields->expires + "\n";
  const auto verified = verifyManifest(message, fields->signature, pinnedKey);
  if (!verified) return verified.error().is(ErrorKind::refused) ? refused() : std::unexpected(verified.error());
  const auto expires = parseRfc3339(fields->expires);
  if (!expires) return refused();
  if (*expires <= now) return fail(ErrorKind::refused, strformat(msg::kRotationExpired, formatRfc3339Utc(*expires)));
  return fields->key;
}

Result<> verifySignedManifest(const SignedManifest& manifest, std::string_view pinnedKey, std::int64_t now) {
  auto verified = verifyManifest(manifest.bytes, manifest.signature, pinnedKey);
  if (verified || !verified.error().is(ErrorKind::refused) || manifest.rotation.empty()) return verified;
  const auto next = rotatedKey(manifest.rotation, pinnedKey, now);
  if (!next) return std::unexpected(next.error());
  return verifyManifest(manifest.bytes, manifest.signature, *next);
}

Result<> addressesSafe(const LatestInfo& info) {
  if (auto safe = httpsOnly(info.URL); !safe) return safe;
  if (!info.ExeURL.empty()) return httpsOnly(info.ExeURL);
  return {};
}

bool updateGoesBack(std::string_view installedVersion, std::string_view builtInVersion, const LatestInfo& info) {
  return versionLess(info.Version, installedVersion) ||
         (!info.ExeURL.empty() && versionLess(info.Version, builtInVersion));
}

bool updateOffered(std::string_view installedVersion, std::string_view builtInVersion, const LatestInfo& info) {
  // This must come first, as one part can be newer while the other is older: with application
  // 1.0.0, launcher 3.0.0 and a 2.0.0 manifest carrying an executable, the next test alone would
  // accept it.
  if (updateGoesBack(installedVersion, builtInVersion, info)) return false;
  return versionLess(installedVersion, info.Version) ||
         (!info.ExeURL.empty() && versionLess(builtInVersion, info.Version));
}

Result<LatestInfo> trustedManifest(const SignedManifest& manifest) {
  if (manifestsSigned()) {
    if (auto verified = verifySignedManifest(manifest, kUpdatePublicKey, std::time(nullptr)); !verified) {
      return std::unexpected(verified.error());
    }
  }
  return decodeManifest(manifest.bytes);
}

Result<> installable(const LatestInfo& info, std::string_view installedVersion, std::string_view builtInVersion) {
  if (manifestsSigned()) {
    if (auto fresh = unexpired(info, std::time(nullptr)); !fresh) return fresh;
  }
  if (auto safe = addressesSafe(info); !safe) return safe;
  if (!updateOffered(installedVersion, builtInVersion, info))
    return fail(ErrorKind::refused, strformat(msg::kNotNewer, info.Version));
  return {};
}

bool manifestExpired(const LatestInfo& info, std::int64_t now) { return !info.Expires || *info.Expires <= now; }

Result<> unexpired(const LatestInfo& info, std::int64_t now) {
  if (!manifestExpired(info, now)) return {};
  if (!info.Expires) return fail(ErrorKind::refused, std::string(msg::kManifestNoExpiry));
  return fail(ErrorKind::refused, strformat(msg::kManifestExpired, formatRfc3339Utc(*info.Expires)));
}

}  // namespace kelm
