#include "launcher/update/trust.h"

#include <ctime>

#include "base/base64.h"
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
  const auto valid = os::verifyP256(*key, bytes, *signature);
  if (!valid) return std::unexpected(valid.error());
  if (!*valid) return fail(ErrorKind::refused, std::string(msg::kManifestBadSignature));
  return {};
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
  if (updateGoesBack(installedVersion, builtInVersion, info)) return false;
  return versionLess(installedVersion, info.Version) ||
         (!info.ExeURL.empty() && versionLess(builtInVersion, info.Version));
}

Result<LatestInfo> trustedManifest(const SignedManifest& manifest) {
  if (manifestsSigned()) {
    if (auto verified = verifyManifest(manifest.bytes, manifest.signature, kUpdatePublicKey); !verified) {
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
