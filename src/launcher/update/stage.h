// Staging an update: the package and the optional new executable are downloaded into the update
// work folder W, verified by SHA-256, and the package is unpacked into W\app. The install folder
// is not touched.
#pragma once

#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "base/result.h"
#include "launcher/update/manifest.h"
#include "launcher/update/trust.h"

namespace kelm {

// What lies in W, the update work folder, and in the elevated run's verified copy of it.
struct StagedFolder {
  std::string dir;
  std::string package;    // app-update.zip: the downloaded package (kept in a build with a key)
  std::string app;        // app: the package unpacked
  std::string exe;        // TivaraKelm.exe.new: the new executable, when the manifest brings one
  std::string manifest;   // latest.json: the manifest's bytes (a build with a key)
  std::string signature;  // latest.json.sig: the manifest's signature (a build with a key)
  std::string rotation;   // latest.json.key: the rotation record it came with, if any
  std::string ready;      // ready: a staging done in the background, whole; its version
};

StagedFolder stagedFolder(std::string_view dir);

// The manifest W keeps (its bytes, signature and rotation record, each read up to the size a fetch
// takes, the record "" when there is none); nullopt when the bytes or the signature cannot be read.
std::optional<SignedManifest> keptManifest(const StagedFolder& work);

// An unpacked package is whole when public/index.php is there and its VERSION (trimmed) is the
// manifest's version, so that a manifest cannot bring an older application under a higher
// number; else "άκυρο πακέτο ενημέρωσης".
Result<> checkUnpackedPackage(std::string_view unpacked, std::string_view version);

// How a staging goes: with `keep` (a build with a key, or a staging for a later start), W also
// keeps the manifest's bytes, its signature and the package, for the run that installs to verify
// again. In the background: no progress window, and `cancel` stops the downloads as a cut line
// would (their parts stay, to be resumed).
struct StageOptions {
  const SignedManifest* keep = nullptr;
  bool windowless = false;
  std::stop_token cancel = {};
};

// Empties W (the update work folder), then stages the package at `packageUrl` and the manifest's
// executable into it. Each download stops at the manifest's "size" / "exe_size", or at the download
// ceiling without one; the package unpacks within the extraction limits (archive/extract.h).
// Returns W, or the first failure with its Greek text; after a failure W is gone but for the
// downloads to resume.
Result<std::string> stageUpdate(std::string_view work, std::string_view packageUrl, const LatestInfo& info,
                                const StageOptions& options = {});

}  // namespace kelm
