#include "launcher/update/stage.h"

#include <cstdint>
#include <optional>

#include "archive/extract.h"
#include "base/path.h"
#include "base/strformat.h"
#include "base/text.h"
#include "launcher/download_window.h"
#include "launcher/layout.h"
#include "launcher/transfer.h"
#include "launcher/update/update_messages.h"
#include "launcher/update/version.h"
#include "os/fs.h"
#include "os/kill_point.h"

namespace kelm {

namespace {

std::unexpected<Error> failText(std::string_view format, const Error& inner) {
  return fail(strformat(format, inner.message));
}

// What one staged file must be: its address, digest and size (when the manifest names one), and
// how the progress window and the failures word it.
struct StagedFile {
  std::string_view url;
  std::string_view sha256;
  std::optional<std::uint64_t> size;
  std::string_view downloading;
  std::string_view notDownloaded;
  std::string_view notVerified;
};

// Downloads the file to path with a progress window, no further than its size or the ceiling,
// and checks its digest.
Result<> fetchVerified(const StagedFile& file, const std::string& path) {
  Result<> fetched;
  {
    DownloadWindow window(file.downloading);
    fetched = download(file.url, path, kDownloadTimeout, window.reporter(), file.size.value_or(kDownloadCeiling));
  }
  if (!fetched) return failText(file.notDownloaded, fetched.error());
  const auto digest = fileSHA(path);
  if (!digest) return std::unexpected(digest.error());
  if (!digestMatches(file.sha256, *digest)) return fail(std::string(file.notVerified));
  return {};
}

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
  const StagedFile packageFile{packageUrl,
                               info.SHA256,
                               info.Size,
                               msg::kPackageDownloading,
                               msg::kPackageNotDownloaded,
                               msg::kPackageNotVerified};
  if (auto fetched = fetchVerified(packageFile, package); !fetched) return fetched;
  const std::string app = joinPath(work, kStagedAppName);
  if (auto unpacked = unzipInto(package, app); !unpacked) return failText(msg::kUnpackFailed, unpacked.error());
  if (auto whole = checkUnpackedPackage(app, info.Version); !whole) return whole;
  if (!keep) (void)os::removeFile(package);

  if (info.ExeURL.empty()) return {};
  const StagedFile exeFile{info.ExeURL,
                           info.ExeSHA256,
                           info.ExeSize,
                           msg::kProgramDownloading,
                           msg::kProgramNotDownloaded,
                           msg::kProgramNotVerified};
  return fetchVerified(exeFile, joinPath(work, kPendingExeName));
}

}  // namespace

Result<> checkUnpackedPackage(std::string_view unpacked, std::string_view version) {
  if (!isAppFolder(unpacked)) return fail(std::string(msg::kInvalidPackage));
  const auto shipped = os::readFile(joinPath(unpacked, kVersionFileName));
  if (!shipped || trim(*shipped) != trim(version)) return fail(std::string(msg::kInvalidPackage));
  return {};
}

Result<std::string> stageUpdate(std::string_view workDir, std::string_view packageUrl, const LatestInfo& info,
                                const SignedManifest* keep) {
  const os::KillPointScope killPoints("stage");
  const std::string work(workDir);
  (void)os::removeAll(work);
  // A refused update leaves nothing behind: no download cut at its limit, no half-unpacked tree.
  if (auto staged = stageInto(work, packageUrl, info, keep); !staged) {
    (void)os::removeAll(work);
    return std::unexpected(staged.error());
  }
  return work;
}

}  // namespace kelm
