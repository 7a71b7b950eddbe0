// The update check at start: the manifest from the update endpoint, the question when a newer
// version is offered, and on Yes the hand-over to staging and installing.
#pragma once

#include <chrono>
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

// The built-in endpoint: the update host fixed at build time and kEndpointPath.
std::string defaultEndpoint();

// The endpoint: the built-in one when the install folder has no update.url; else the file's first
// line, without a UTF-8 byte-order mark (as Notepad writes one) and trimmed, when it begins with
// "https://" in any letter case (the scheme then written in small letters). A file that is there
// but gives no such address fails with the reason and what the line holds (or why it could not
// be read): the operator
// meant a host of their own, so the built-in one never takes its place.
Result<std::string> updateEndpoint(const Layout& layout);

// GET of the manifest's bytes with "Cache-Control: no-cache" and our user agent, and with
// `signed` of its signature at the address plus ".sig" by the same rules. Failures: the client's,
// "latest.json HTTP %d" for a status other than 200, "η ενημέρωση δεν έχει υπογραφή
// (latest.json.sig)" when the signature is missing (404 or empty), "latest.json.sig HTTP %d". When
// the built-in key does not verify the signature, the rotation record at the address plus ".key"
// too (none on 404; "latest.json.key HTTP %d" for another status).
Result<SignedManifest> fetchManifest(std::string_view url, std::chrono::milliseconds timeout, bool withSignature);

enum class UpdateOutcome {
  carryOn,     // nothing to install now; the start goes on
  handedOver,  // the update is in place and the new version starts after us; end with exit code 0
};

// The whole check (a start whose step is the check, launcher/update/start_step.h). When the build
// has a key, a manifest is read only once its signature holds. An update is offered only when it
// brings something (updateOffered), its addresses are https and it is not a version whose first
// start failed here (versionFailedHere).
// An update.url that gives no address is logged at every start and shown in a box once to each
// account (again when what it holds changes); nothing is checked then.
// A check that the network fails (ErrorKind::network, ErrorKind::proxyAuth) is only logged, but
// when no check has succeeded for kOfflineQuiet or a proxy wants credentials, and then once per
// kBoxRepeat. An error is for the caller to log and show; the start then goes on.
Result<UpdateOutcome> maybeUpdate(const Layout& layout);

}  // namespace kelm
