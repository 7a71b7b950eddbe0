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
Result<> stageInto(const StagedFolder& work, std::string_view packageUrl, const LatestInfo& info,
                   const StageOptions& options) {
  const SignedManifest* keep = options.keep;
  if (auto created = os::createDirs(work.dir); !created) return failText(msg::kWorkDirNotWritten, created.error());
  if (keep) {
    auto kept = os::writeFile(work.manifest, keep->bytes);
    if (kept) kept = os::writeFile(work.signature, keep->signature);
    if (kept && !keep->rotation.empty()) kept = os::writeFile(work.rotation, keep->rotation);
    if (!kept) return failText(msg::kWorkDirNotWritten, kept.error());
  }

  const VerifiedDownload packageFile{.url = packageUrl,
                                     .sha256 = info.SHA256,
                                     .maxBytes = info.Size.value_or(kDownloadCeiling),
                                     .downloading = msg::kPackageDownloading,
                                     .notDownloaded = msg::kPackageNotDownloaded,
                                     .notVerified = msg::kPackageNotVerified,
                                     .windowless = options.windowless,
                                     .cancel = options.cancel};
  if (auto fetched = downloadVerified(packageFile, work.package); !fetched) return fetched;
  if (auto unpacked = unzipInto(work.package, work.app); !unpacked) {
    return failText(msg::kUnpackFailed, unpacked.error());
  }
  if (auto whole = checkUnpackedPackage(work.app, info.Version); !whole) return whole;
  if (!keep) (void)os::removeFile(work.package);  // not needed any more; the next staging empties W first

  if (info.ExeURL.empty()) return {};
  const VerifiedDownload exeFile{.url = info.ExeURL,
                                 .sha256 = info.ExeSHA256,
                                 .maxBytes = info.ExeSize.value_or(kDownloadCeiling),
                                 .downloading = msg::kProgramDownloading,
                                 .notDownloaded = msg::kProgramNotDownloaded,
                                 .notVerified = msg::kProgramNotVerified,
                                 .windowless = options.windowless,
                                 .cancel = options.cancel};
  return downloadVerified(exeFile, work.exe);
}

// A download that a cut line ended stays with its resume note, so that the next staging fetches
// only its rest; the digest is checked on the whole file as ever.
bool resumable(const StagedFolder& work, std::string_view name) {
  for (const std::string* file : {&work.package, &work.exe}) {
    const std::string note = resumeNotePath(*file);
    if (os::pathExists(note) && (name == baseName(*file) || name == baseName(note))) return true;
  }
  return false;
}

// W emptied but for the downloads to resume.
Result<> removeAllButResumable(const StagedFolder& work) {
  if (!resumable(work, baseName(work.package)) && !resumable(work, baseName(work.exe))) return os::removeAll(work.dir);
  return os::removeAllBut(work.dir, [&work](std::string_view name) { return resumable(work, name); });
}

// What an earlier staging left would be unpacked over and installed with this one, so W is removed
// first (but for the downloads to resume). An entry that will not go (Windows deletes a link to a
// folder by name only as a folder, and Wine not at all) may stay as long as it is none of the names
// the staging writes; that is logged.
Result<> emptyWorkFolder(const StagedFolder& work) {
  auto emptied = removeAllButResumable(work);
  if (emptied) return {};
  for (const std::string* path :
       {&work.app, &work.package, &work.exe, &work.manifest, &work.signature, &work.rotation, &work.ready}) {
    if (os::pathExists(*path) && !resumable(work, baseName(*path)))
      return failText(msg::kWorkDirNotWritten, emptied.error());
  }
  logf("update: %v", emptied.error());
  return {};
}

}  // namespace

StagedFolder stagedFolder(std::string_view dir) {
  return {.dir = std::string(dir),
          .package = joinPath(dir, "app-update.zip"),
          .app = joinPath(dir, "app"),
          .exe = joinPath(dir, "TivaraKelm.exe.new"),
          .manifest = joinPath(dir, kKeptManifestName),
          .signature = joinPath(dir, kKeptSignatureName),
          .rotation = joinPath(dir, kKeptRotationName),
          .ready = joinPath(dir, "ready")};
}

std::optional<SignedManifest> keptManifest(const StagedFolder& work) {
  const auto bytes = os::readFile(work.manifest, kManifestMaxBytes);
  const auto signature = os::readFile(work.signature, kSignatureMaxBytes);
  if (!bytes || !signature) return std::nullopt;
  const auto rotation = os::readFile(work.rotation, kSignatureMaxBytes);  // none when the pinned key signed it
  return SignedManifest{*bytes, *signature, rotation.value_or("")};
}

Result<> checkUnpackedPackage(std::string_view unpacked, std::string_view version) {
  if (!isAppFolder(unpacked)) return fail(ErrorKind::refused, std::string(msg::kInvalidPackage));
  const auto shipped = os::readFile(joinPath(unpacked, kVersionFileName));
  if (!shipped || trim(*shipped) != trim(version)) return fail(ErrorKind::refused, std::string(msg::kInvalidPackage));
  return {};
}

Result<std::string> stageUpdate(std::string_view workDir, std::string_view packageUrl, const LatestInfo& info,
                                const StageOptions& options) {
  const os::KillPointScope killPoints("stage");
  const StagedFolder work = stagedFolder(workDir);
  if (auto emptied = emptyWorkFolder(work); !emptied) return std::unexpected(emptied.error());
  // A refused update leaves nothing behind: no download beyond its size, no half-unpacked tree; only
  // a download that the line cut stays, to be resumed.
  if (auto staged = stageInto(work, packageUrl, info, options); !staged) {
    (void)removeAllButResumable(work);  // the staging's failure is what counts; the next one empties W first
    return std::unexpected(staged.error());
  }
  return work.dir;
}

}  // namespace kelm
