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
// The rotation record that hands the signing of manifests to a next key lies at the manifest's
// address with this added; kept under the second name beside the manifest in the staged folder.
inline constexpr std::string_view kRotationSuffix = ".key";
inline constexpr std::string_view kKeptRotationName = "latest.json.key";

// The manifest as the server sent it: its exact bytes, the text of its signature file ("" when
// the build has no key, so none was fetched) and of its rotation record ("" when there is none).
struct SignedManifest {
  std::string bytes;
  std::string signature;
  std::string rotation;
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

// The key that a rotation record hands the signing of manifests to (base64, as the built-in key).
// The record is one JSON object: "key", the next key; "expires", RFC 3339; "signature", base64 of r
// and s by `pinnedKey` over "tivara-kelm-next-key\n", the key's text, "\n", the expiry's text, "\n".
// Fails with "το κλειδί της ενημέρωσης δεν επαληθεύτηκε (latest.json.key)" for anything else or a
// signature that does not hold, and with "το κλειδί της ενημέρωσης έληξε (expires %s)" (RFC 3339
// UTC) at or after `now` (Unix seconds).
Result<std::string> rotatedKey(std::string_view record, std::string_view pinnedKey, std::int64_t now);

// The manifest's signature under `pinnedKey`, or, when that fails and the manifest came with a
// rotation record, under the record's key (rotatedKey): its failure, or verifyManifest's.
Result<> verifySignedManifest(const SignedManifest& manifest, std::string_view pinnedKey, std::int64_t now);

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
// or a next key it handed over to (verifySignedManifest; when the build has a key): the failure of
// the signature or of the decoding.
Result<LatestInfo> trustedManifest(const SignedManifest& manifest);

// What the run that installs demands of a trusted manifest, in this order: when the build has a
// key, a manifest that has not expired by the system's clock (unexpired); addresses that are https
// only (addressesSafe), then an update that brings something (updateOffered); else "η έκδοση %s δεν
// είναι νεότερη από αυτή που υπάρχει" with the manifest's version. The asking run and the elevated
// run both demand it.
Result<> installable(const LatestInfo& info, std::string_view installedVersion, std::string_view builtInVersion);

// Whether the manifest's "expires" is missing or lies at or before `now` (Unix seconds): a signed
// manifest that never expired could be replayed for ever, to hold back every later release.
bool manifestExpired(const LatestInfo& info, std::int64_t now);

// The manifest when it has not expired at `now` (manifestExpired); else a refusal: "η περιγραφή
// της ενημέρωσης έληξε (expires %s)" with the time in RFC 3339 UTC, or "η περιγραφή της ενημέρωσης
// δεν λέει πότε λήγει (expires)".
Result<> unexpired(const LatestInfo& info, std::int64_t now);

}  // namespace kelm
