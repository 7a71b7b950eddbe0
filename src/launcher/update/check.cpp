#include "launcher/update/check.h"

#include <ctime>

#include "base/rfc3339.h"
#include "base/strformat.h"
#include "base/text.h"
#include "base/utf.h"
#include "base/version.h"
#include "launcher/build_settings.h"
#include "launcher/layout.h"
#include "launcher/messages.h"
#include "launcher/notices.h"
#include "launcher/transfer.h"
#include "launcher/update/install.h"
#include "launcher/update/keep.h"
#include "launcher/update/marker.h"
#include "launcher/update/notes.h"
#include "launcher/update/rollback.h"
#include "launcher/update/stage.h"
#include "launcher/update/update_messages.h"
#include "launcher/update/version.h"
#include "os/fs.h"
#include "os/http.h"

namespace kelm {

namespace {

// The marker an older version left in the install folder: announced once to each account and
// never deleted (only the run that installs may change the install folder). Whether it was.
bool announceLegacyUpdate(const Layout& layout) {
  if (!os::pathExists(layout.legacyJustUpdated) || os::pathExists(layout.legacySeen)) return false;
  if (auto seen = Marker(layout.legacySeen).write("1"); !seen) logf("update: %v", seen.error());
  const std::string installed = localVersion(layout.appDir);
  messageBox(updatedMessage(installed, changelogNotes(layout.appDir, installed)), kStyleInfo);
  return true;
}

// The body of one small GET; `name` words the failures.
Result<std::string> fetchSmall(std::string_view url, std::string_view name, std::size_t maxBytes,
                               std::chrono::milliseconds timeout, const std::stop_token& cancel) {
  os::HttpRequest request;
  request.url = std::string(url);
  request.headers = {{"Cache-Control", "no-cache"}, {"User-Agent", updaterUserAgent()}};
  request.timeout = timeout;
  request.cancel = cancel;
  std::string body;
  const auto onStatus = [name](int status) -> Result<> {
    if (status != os::kHttpOk) return failHttp(status, strformat("%s HTTP %d", name, status));
    return {};
  };
  const auto onChunk = [&body, name, maxBytes](std::string_view chunk) -> Result<> {
    if (body.size() + chunk.size() > maxBytes) {
      return fail(ErrorKind::refused, strformat("%s is larger than %d bytes", name, maxBytes));
    }
    body += chunk;
    return {};
  };
  if (auto got = os::httpGet(request, onStatus, onChunk); !got) {
    if (got.error().is(ErrorKind::proxyAuth)) return proxyNeedsCredentials(got.error());
    return std::unexpected(explainedHttpFailure(got.error()));
  }
  return body;
}

// The time a note holds (seconds since 1970); nullopt when it is missing, unreadable or later than now.
std::optional<std::time_t> notedTime(const std::string& path, std::time_t now) {
  const std::string digits = Marker(path).read();
  if (digits.empty() || digits.size() > 18 || digits.find_first_not_of("0123456789") != std::string::npos)
    return std::nullopt;
  const auto at = static_cast<std::time_t>(std::stoll(digits));
  if (at > now) return std::nullopt;
  return at;
}

void noteTime(const std::string& path, std::time_t now) {
  if (auto noted = Marker(path).write(std::to_string(now)); !noted) logf("update: %v", noted.error());
}

constexpr std::string_view kHttps = "https://";
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
// Of a line that is no address, as much as the log and the box show.
constexpr std::size_t kShownUrlBytes = 200;

// The log line at every start, the box once to each account for what the file holds now.
void reportUnusableEndpoint(const Layout& layout, const Error& refusal) {
  logf("update: %v; no update check", refusal);
  if (os::readFile(layout.updateUrlShown).value_or("") == refusal.message) return;
  messageBox(strformat(msg::kUpdateUrlUnusable, refusal), kStyleInfo);
  if (auto noted = Marker(layout.updateUrlShown).write(refusal.message); !noted) logf("update: %v", noted.error());
}

}  // namespace

std::string defaultEndpoint() { return std::string(kUpdateHost) + std::string(kEndpointPath); }

Result<std::string> updateEndpoint(const Layout& layout) {
  if (!os::pathExists(layout.updateUrlFile)) return defaultEndpoint();
  const auto text = os::readFile(layout.updateUrlFile);
  if (!text) return failAs(text.error(), "update.url: " + text.error().message);
  std::string_view line = *text;
  if (line.starts_with(kUtf8Bom)) line.remove_prefix(kUtf8Bom.size());
  line = line.substr(0, line.find_first_of("\r\n"));
  const std::string url = trim(line);
  if (url.size() > kHttps.size() && equalFold(std::string_view(url).substr(0, kHttps.size()), kHttps))
    return std::string(kHttps) + url.substr(kHttps.size());
  const std::string shown = sanitizeUtf8(std::string_view(url).substr(0, kShownUrlBytes));
  return fail(ErrorKind::refused, "update.url: not an https address: \"" + shown + "\"");
}

Result<SignedManifest> fetchManifest(std::string_view url, std::chrono::milliseconds timeout, bool withSignature,
                                     const std::stop_token& cancel) {
  SignedManifest manifest;
  auto bytes = fetchSmall(url, kKeptManifestName, kManifestMaxBytes, timeout, cancel);
  if (!bytes) return std::unexpected(bytes.error());
  manifest.bytes = std::move(*bytes);
  if (!withSignature) return manifest;
  auto signature = fetchSmall(std::string(url) + std::string(kSignatureSuffix), kKeptSignatureName, kSignatureMaxBytes,
                              timeout, cancel);
  if (!signature) {
    if (signature.error().httpStatus == os::kHttpNotFound) {
      return fail(ErrorKind::refused, std::string(msg::kManifestUnsigned));
    }
    return std::unexpected(signature.error());
  }
  if (trim(*signature).empty()) return fail(ErrorKind::refused, std::string(msg::kManifestUnsigned));
  manifest.signature = std::move(*signature);
  // Asked for only when the built-in key does not verify the manifest: one signed by a next key.
  if (verifyManifest(manifest.bytes, manifest.signature, kUpdatePublicKey)) return manifest;
  auto rotation = fetchSmall(std::string(url) + std::string(kRotationSuffix), kKeptRotationName, kSignatureMaxBytes,
                             timeout, cancel);
  if (rotation) {
    manifest.rotation = std::move(*rotation);
  } else if (rotation.error().httpStatus != os::kHttpNotFound) {
    return std::unexpected(rotation.error());
  }
  return manifest;
}

std::optional<std::string> endpointToCheck(const Layout& layout) {
  if (announceLegacyUpdate(layout)) return std::nullopt;
  auto endpoint = updateEndpoint(layout);
  if (!endpoint) {
    reportUnusableEndpoint(layout, endpoint.error());
    return std::nullopt;
  }
  return std::move(*endpoint);
}

Result<std::optional<UpdateOffer>> offerOf(const Layout& layout, SignedManifest manifest) {
  const auto info = trustedManifest(manifest);
  if (!info) return std::unexpected(info.error());
  if (info->Version.empty()) return std::nullopt;
  // A host that replays an old signed manifest hides the newer releases; once it has expired that
  // leaves a trace here instead of passing for "nothing new".
  if (manifestsSigned() && manifestExpired(*info, std::time(nullptr))) {
    if (info->Expires)
      logf("update: the manifest of %s expired at %s; no update", info->Version, formatRfc3339Utc(*info->Expires));
    else
      logf("update: the manifest of %s has no \"expires\"; no update", info->Version);
    return std::nullopt;
  }
  const std::string installed = localVersion(layout.appDir);
  if (updateGoesBack(installed, version, *info)) {
    logf("update: %s is older than the installed %s or the launcher %s; not installed", info->Version, installed,
         version);
    return std::nullopt;
  }
  if (!updateOffered(installed, version, *info) || info->URL.empty()) return std::nullopt;
  if (versionFailedHere(layout, info->Version)) {
    logf("update: %s failed its first start here; not offered again", info->Version);
    return std::nullopt;
  }
  // Offered, so only its addresses can fail what the installing run demands.
  if (auto safe = installable(*info, installed, version); !safe) return std::unexpected(safe.error());
  return UpdateOffer{*info, std::move(manifest)};
}

Result<std::optional<UpdateOffer>> findUpdate(const Layout& layout, std::string_view endpoint,
                                              const std::stop_token& cancel) {
  auto manifest = fetchManifest(endpoint, kManifestTimeout, manifestsSigned(), cancel);
  if (!manifest) return std::unexpected(manifest.error());
  noteTime(layout.lastCheck, std::time(nullptr));
  return offerOf(layout, std::move(*manifest));
}

bool failureShown(const Layout& layout, const Error& failure) {
  if (!failure.is(ErrorKind::network) && !failure.is(ErrorKind::proxyAuth)) return true;
  const std::time_t now = std::time(nullptr);
  const std::string& checked = layout.lastCheck;
  const std::string& shown = layout.checkBoxShown;
  std::optional<std::time_t> since = notedTime(checked, now);
  if (!since) noteTime(checked, *(since = now));
  const bool due = failure.is(ErrorKind::proxyAuth) || now - *since >= std::chrono::seconds(kOfflineQuiet).count();
  const std::optional<std::time_t> lastShown = notedTime(shown, now);
  if (due && (!lastShown || now - *lastShown >= std::chrono::seconds(kBoxRepeat).count())) {
    noteTime(shown, now);
    return true;
  }
  logf("update: %v", failure);
  return false;
}

std::string updateFailureText(const Error& failure) { return strformat(msg::kUpdateNotDone, failure); }

void showUpdateFailure(const Error& failure) {
  logf("update: %v", failure);
  messageBox(updateFailureText(failure), kStyleInfo);
}

bool askToInstall(const Layout& layout, const UpdateOffer& offer) {
  return messageBox(updatePrompt(localVersion(layout.appDir), offer.info), kStyleQuestion) == kIdYes;
}

Result<UpdateOutcome> installOffer(const Layout& layout, const UpdateOffer& offer) {
  const StageOptions options{.keep = manifestsSigned() ? &offer.manifest : nullptr};
  const auto staged = stageUpdate(layout.updateWorkDir, offer.info.URL, offer.info, options);
  if (!staged) return std::unexpected(staged.error());
  return installStaged(layout, *staged, offer.info.Version);
}

}  // namespace kelm
