// The update check at start: the trial when an update has just been installed; otherwise the
// manifest from the update endpoint, the question when a newer version is offered, and on Yes the
// hand-over to staging, applying and the executable swap.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include "base/result.h"
#include "launcher/layout.h"
#include "launcher/update/manifest.h"
#include "launcher/update/trust.h"

namespace kelm {

inline constexpr std::string_view kEndpointPath = "/kelm/update/latest.json";
inline constexpr std::chrono::milliseconds kManifestTimeout = std::chrono::seconds(12);
// A check that the network fails is not shown until none has succeeded for this long, and then
// (as a proxy that wants credentials) at most once per kBoxRepeat.
inline constexpr std::chrono::hours kOfflineQuiet{7 * 24};
inline constexpr std::chrono::hours kBoxRepeat{24};
// In the runtime folder: when a check last succeeded, and when its failure was last shown.
inline constexpr std::string_view kLastCheckNote = "update-checked";
inline constexpr std::string_view kCheckBoxNote = "update-box-shown";
// A manifest is a few kilobytes; a body beyond this is refused rather than held in memory.
inline constexpr std::size_t kManifestMaxBytes = 1 << 20;
// A signature is 88 characters of base64.
inline constexpr std::size_t kSignatureMaxBytes = 4096;

// The built-in endpoint: the update host fixed at build time and kEndpointPath.
std::string defaultEndpoint();

// The install folder's update.url trimmed when it begins with "https://", else the built-in endpoint.
std::string updateEndpoint(const Layout& layout);

// GET of the manifest's bytes with "Cache-Control: no-cache" and our user agent, and with
// `signed` of its signature at the address plus ".sig" by the same rules. Failures: the client's,
// "latest.json HTTP %d" for a status other than 200, "η ενημέρωση δεν έχει υπογραφή
// (latest.json.sig)" when the signature is missing (404 or empty), "latest.json.sig HTTP %d".
Result<SignedManifest> fetchManifest(std::string_view url, std::chrono::milliseconds timeout, bool withSignature);

enum class UpdateOutcome {
  carryOn,     // nothing to install now; the start goes on
  handedOver,  // the update is being installed by another process; end with exit code 0
  trial,       // the first start after an update: the start goes on as the trial (rollback.h)
};

// At start, before anything else of the update: when copying a staged update into place was
// interrupted (the applying marker is there), finishes it from the staged folder the marker names,
// directly or elevated, and answers true: the caller ends with exit code 0 (the finish script or the
// elevated run takes over). A marker whose staged folder is gone is removed (false). A failure is
// logged (false); the marker stays for the next start. A marker without its staged folder is
// removed only when the install folder may be written.
bool resumeInterruptedUpdate(const Layout& layout);

// The whole check. The first start after an update is a trial, and checks nothing. When the build
// has a key, a manifest is read only once its signature holds. An update is offered only when it
// brings something (updateOffered), its addresses are https and it is not a version whose first
// start failed here (versionFailedHere).
// A check that the network fails (ErrorKind::network, ErrorKind::proxyAuth) is only logged, but
// when no check has succeeded for kOfflineQuiet or a proxy wants credentials, and then once per
// kBoxRepeat. An error is for the caller to log and show; the start then goes on.
Result<UpdateOutcome> maybeUpdate(const Layout& layout);

}  // namespace kelm
