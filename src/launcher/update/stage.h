// Staging an update: the package and the optional new executable are downloaded into the update
// work folder W, verified by SHA-256, and the package is unpacked into W\app. The install folder
// is not touched.
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"
#include "launcher/update/manifest.h"
#include "launcher/update/trust.h"

namespace kelm {

inline constexpr std::string_view kPackageFileName = "app-update.zip";
inline constexpr std::string_view kStagedAppName = "app";

// Whether a digest in hexadecimal matches the expected one without regard to letter case; an
// empty expected digest never matches.
bool digestMatches(std::string_view expected, std::string_view actual);

// An unpacked package is whole when public/index.php is there and its VERSION (trimmed) is the
// manifest's version, so that a manifest cannot bring an older application under a higher
// number; else "άκυρο πακέτο ενημέρωσης".
Result<> checkUnpackedPackage(std::string_view unpacked, std::string_view version);

// Empties W, then stages the package at `packageUrl` and the manifest's executable into it.
// With `keep` (a build with a key), W also keeps the manifest's bytes, its signature and the
// package, for the elevated run to verify again. Returns W, or the first failure with its Greek text.
Result<std::string> stageUpdate(std::string_view packageUrl, const LatestInfo& info,
                                const SignedManifest* keep = nullptr);

}  // namespace kelm
