#include "launcher/update/stage.h"

#include "archive/extract.h"
#include "base/path.h"
#include "base/strformat.h"
#include "base/text.h"
#include "launcher/download_window.h"
#include "launcher/layout.h"
#include "launcher/notices.h"
#include "launcher/transfer.h"
#include "launcher/update/update_messages.h"
#include "launcher/update/version.h"
#include "os/fs.h"
#include "os/kill_point.h"

namespace kelm {

namespace {

// The staging into the emptied W; stageUpdate removes what a failure leaves.
Result<> stageInto(const std::string& work, std::string_view packageUrl, const LatestInfo& info,
                   const SignedManifest* keep) {
  if (auto created = os::createDirs(work); !created) return failText(msg::kWorkDirNotWritten, created.error());
  if (keep) {
    auto kept = os::writeFile(joinPath(work, kKeptManifestName), keep->bytes);
    if (kept) kept = os::writeFile(joinPath(work, kKeptSignatureName), keep->signature);
    if (!kept) return failText(msg::kWorkDirNotWritten, kept.error());
  }

  const std::string package = joinPath(work, kPackageFileName);
  const VerifiedDownload packageFile{.url = packageUrl,
                                     .sha256 = info.SHA256,
                                     .maxBytes = info.Size.value_or(kDownloadCeiling),
                                     .downloading = msg::kPackageDownloading,
                                     .notDownloaded = msg::kPackageNotDownloaded,
                                     .notVerified = msg::kPackageNotVerified};
  if (auto fetched = downloadVerified(packageFile, package); !fetched) return fetched;
  const std::string app = joinPath(work, kStagedAppName);
  if (auto unpacked = unzipInto(package, app); !unpacked) return failText(msg::kUnpackFailed, unpacked.error());
  if (auto whole = checkUnpackedPackage(app, info.Version); !whole) return whole;
  if (!keep) (void)os::removeFile(package);  // not needed any more; the next staging empties W first

  if (info.ExeURL.empty()) return {};
  const VerifiedDownload exeFile{.url = info.ExeURL,
                                 .sha256 = info.ExeSHA256,
                                 .maxBytes = info.ExeSize.value_or(kDownloadCeiling),
                                 .downloading = msg::kProgramDownloading,
                                 .notDownloaded = msg::kProgramNotDownloaded,
                                 .notVerified = msg::kProgramNotVerified};
  return downloadVerified(exeFile, joinPath(work, kPendingExeName));
}

// What an earlier staging left would be unpacked over and installed with this one, so W is removed
// first. An entry that will not go (Windows deletes a link to a folder by name only as a folder, and
// Wine not at all) may stay as long as it is none of the names the staging writes; that is logged.
Result<> emptyWorkFolder(const std::string& work) {
  auto emptied = os::removeAll(work);
  if (emptied) return {};
  for (const std::string_view name : {kStagedAppName, kPackageFileName, kPendingExeName, kKeptManifestName,
                                      kKeptSignatureName, kStagedFailedVersionName}) {
    if (os::pathExists(joinPath(work, name))) return failText(msg::kWorkDirNotWritten, emptied.error());
  }
  logf("update: %v", emptied.error());
  return {};
}

}  // namespace

Result<> checkUnpackedPackage(std::string_view unpacked, std::string_view version) {
  if (!isAppFolder(unpacked)) return fail(ErrorKind::refused, std::string(msg::kInvalidPackage));
  const auto shipped = os::readFile(joinPath(unpacked, kVersionFileName));
  if (!shipped || trim(*shipped) != trim(version)) return fail(ErrorKind::refused, std::string(msg::kInvalidPackage));
  return {};
}

Result<std::string> stageUpdate(std::string_view workDir, std::string_view packageUrl, const LatestInfo& info,
                                const SignedManifest* keep) {
  const os::KillPointScope killPoints("stage");
  const std::string work(workDir);
  if (auto emptied = emptyWorkFolder(work); !emptied) return std::unexpected(emptied.error());
  // A refused update leaves nothing behind: no download cut at its limit, no half-unpacked tree.
  if (auto staged = stageInto(work, packageUrl, info, keep); !staged) {
    (void)os::removeAll(work);  // the staging's failure is what counts; the next one empties W first
    return std::unexpected(staged.error());
  }
  return work;
}

}  // namespace kelm
