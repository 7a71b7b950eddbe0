// What makes a manifest trusted: its signature under the key built into the launcher (when the
// build has one), addresses that are https only, and a version that brings something new. The
// asking run checks these before it offers an update; the elevated run checks them again on what
// the staged folder keeps.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.h"
#include "launcher/update/manifest.h"

namespace kelm {

// The signature lies at the manifest's address with this added; it is kept under the second name
// beside the manifest in the staged folder.
inline constexpr std::string_view kSignatureSuffix = ".sig";
inline constexpr std::string_view kKeptManifestName = "latest.json";
inline constexpr std::string_view kKeptSignatureName = "latest.json.sig";

// The manifest as the server sent it: its exact bytes and the text of its signature file ("" when
// the build has no key, so none was fetched).
struct SignedManifest {
  std::string bytes;
  std::string signature;
};

// A manifest is a few kilobytes; a body beyond this is refused rather than held in memory.
inline constexpr std::size_t kManifestMaxBytes = 1 << 20;
// A signature is 88 characters of base64.
inline constexpr std::size_t kSignatureMaxBytes = 4096;

// Whether this build carries a key, so that every manifest must be signed.
bool manifestsSigned();

// The signature text (base64 of r and s, white space around it ignored) over the bytes under the
// base64 key. Fails with "η υπογραφή της ενημέρωσης δεν επαληθεύτηκε (latest.json.sig)" when it
// does not hold or is not base64 of 64 bytes, or with the crypto library's text.
Result<> verifyManifest(std::string_view bytes, std::string_view signatureText, std::string_view publicKeyBase64);

// "url", and "exe_url" when given, begin with "https://"; else "η ενημέρωση δείχνει διεύθυνση
// χωρίς https:\n" and the address.
Result<> addressesSafe(const LatestInfo& info);

// Whether installing the manifest would go back: its version older than the installed application,
// or an executable ("exe_url", of the manifest's version) older than the running launcher. A
// replayed old manifest, validly signed, must never install what it brings.
bool updateGoesBack(std::string_view installedVersion, std::string_view builtInVersion, const LatestInfo& info);

// Whether the update brings something and takes nothing back (updateGoesBack): a version newer
// than the installed application, or a new executable ("exe_url") with a version newer than the
// launcher's own.
bool updateOffered(std::string_view installedVersion, std::string_view builtInVersion, const LatestInfo& info);

// The manifest's fields, read only once its signature holds under the key built into the launcher
// (when the build has one): the failure of the signature (verifyManifest) or of the decoding.
Result<LatestInfo> trustedManifest(const SignedManifest& manifest);

// What the run that installs demands of a trusted manifest, in this order: addresses that are
// https only (addressesSafe), then an update that brings something (updateOffered); else "η έκδοση
// %s δεν είναι νεότερη από αυτή που υπάρχει" with the manifest's version.
Result<> installable(const LatestInfo& info, std::string_view installedVersion, std::string_view builtInVersion);

// Whether the manifest's "expires" lies at or before `now` (Unix seconds); one without is never.
bool manifestExpired(const LatestInfo& info, std::int64_t now);

}  // namespace kelm
