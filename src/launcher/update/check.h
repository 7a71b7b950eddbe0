// The update check of a start, in its pieces: the steps before the network, the manifest from the
// update endpoint and what it offers, what a failure shows, the question, and on Yes the staging and
// the install. A start runs them beside PHP's start (launcher/update/start_check.h).
#pragma once

#include <chrono>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "base/result.h"
#include "launcher/layout.h"
#include "launcher/update/install.h"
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
// `cancel` stops the exchange (ErrorKind::cancelled).
Result<SignedManifest> fetchManifest(std::string_view url, std::chrono::milliseconds timeout, bool withSignature,
                                     const std::stop_token& cancel = {});

// An update to offer: the manifest's fields, and its bytes as they came (kept for the run that
// installs, to verify again).
struct UpdateOffer {
  LatestInfo info;
  SignedManifest manifest;
};

// The steps before the network, on the start's own thread: an update that an older version marked
// in the install folder is announced once to each account, and nothing is checked in that start; an
// update.url that gives no address is logged at every start and shown in a box once to each account
// (again when what it holds changes), and nothing is checked. The endpoint to check, else nullopt.
std::optional<std::string> endpointToCheck(const Layout& layout);

// What a manifest offers against what is installed now: nothing (logged where a rule withheld it:
// an expired manifest, a version that would go back, one whose first start failed here), the
// update, or the failure of its signature, its decoding or what the installing run demands. When
// the build has a key, a manifest is read only once its signature holds. An update is offered only
// when it brings something (updateOffered) and names its package.
Result<std::optional<UpdateOffer>> offerOf(const Layout& layout, SignedManifest manifest);

// The manifest from the endpoint (fetchManifest, kManifestTimeout) and what it offers (offerOf);
// a manifest that came marks the time of the last check that went through. Shows nothing, so that
// it may run on any thread; `cancel` stops it.
Result<std::optional<UpdateOffer>> findUpdate(const Layout& layout, std::string_view endpoint,
                                              const std::stop_token& cancel = {});

// Whether a failed check is to be shown now. A failure of the network (ErrorKind::network,
// ErrorKind::proxyAuth) is only logged, but when no check has succeeded for kOfflineQuiet (counted
// from the first failure when none ever did) or a proxy wants credentials, and then once per
// kBoxRepeat, as it comes at every start; every other failure is shown.
bool failureShown(const Layout& layout, const Error& failure);

// The box of an update that was not done: "Η αναβάθμιση δεν ολοκληρώθηκε. …", and the failure.
std::string updateFailureText(const Error& failure);

// The failure into the log ("update: %v") and its box (updateFailureText); the start goes on.
void showUpdateFailure(const Error& failure);

// The question (updatePrompt) for the installed version; whether the answer was Yes.
bool askToInstall(const Layout& layout, const UpdateOffer& offer);

// The offer staged into the update work folder under the progress windows, then installed
// (installStaged).
Result<UpdateOutcome> installOffer(const Layout& layout, const UpdateOffer& offer);

}  // namespace kelm
