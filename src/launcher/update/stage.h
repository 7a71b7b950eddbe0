// Staging an update: the package and the optional new executable are downloaded into the update
// work folder W, verified by SHA-256, and the package is unpacked into W\app. The install folder
// is not touched.
#pragma once

#include <string>
#include <string_view>

#include "base/product.h"
#include "base/result.h"
#include "launcher/update/manifest.h"

namespace kelm {

// Empties W, then stages the package at `packageUrl` and the manifest's executable into it.
// Returns W, or the first failure with its Greek text.
Result<std::string> stageUpdate(std::string_view packageUrl, const LatestInfo& info);

}  // namespace kelm
