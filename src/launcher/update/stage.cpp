#include "launcher/update/stage.h"

#include "archive/extract.h"
#include "base/path.h"
#include "base/strformat.h"
#include "base/text.h"
#include "launcher/download_window.h"
#include "launcher/layout.h"
#include "launcher/transfer.h"
#include "launcher/update/swap.h"
#include "launcher/update/update_messages.h"
#include "launcher/update/version.h"
#include "os/fs.h"
#include "os/kill_point.h"

namespace kelm {

namespace {

std::unexpected<Error> failText(std::string_view format, const Error& inner) {
  return fail(strformat(format, inner.message));
}

// Downloads url to path with a progress window saying `what`, and checks its digest; the three
// failures as the caller words them.
Result<> fetchVerified(std::string_view url, const std::string& path, std::string_view expected, std::string_view what,
                       std::string_view notDownloaded, std::string_view notVerified) {
  Result<> fetched;
  {
    DownloadWindow window(what);
    fetched = download(url, path, kDownloadTimeout, window.reporter());
  }
  if (!fetched) return failText(notDownloaded, fetched.error());
  const auto digest = fileSHA(path);
  if (!digest) return std::unexpected(digest.error());
  if (!digestMatches(expected, *digest)) return fail(std::string(notVerified));
  return {};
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
  if (auto created = os::createDirs(work); !created) return failText(msg::kWorkDirNotWritten, created.error());
  if (keep) {
    auto kept = os::writeFile(joinPath(work, kKeptManifestName), keep->bytes);
    if (kept) kept = os::writeFile(joinPath(work, kKeptSignatureName), keep->signature);
    if (!kept) return failText(msg::kWorkDirNotWritten, kept.error());
  }

  const std::string package = joinPath(work, kPackageFileName);
  if (auto fetched = fetchVerified(packageUrl, package, info.SHA256, msg::kPackageDownloading,
                                   msg::kPackageNotDownloaded, msg::kPackageNotVerified);
      !fetched) {
    return std::unexpected(fetched.error());
  }
  const std::string app = joinPath(work, kStagedAppName);
  if (auto unpacked = unzipInto(package, app); !unpacked) return failText(msg::kUnpackFailed, unpacked.error());
  if (auto whole = checkUnpackedPackage(app, info.Version); !whole) return std::unexpected(whole.error());
  if (!keep) (void)os::removeFile(package);

  if (info.ExeURL.empty()) return work;
  if (auto fetched = fetchVerified(info.ExeURL, joinPath(work, kPendingExeName), info.ExeSHA256,
                                   msg::kProgramDownloading, msg::kProgramNotDownloaded, msg::kProgramNotVerified);
      !fetched) {
    return std::unexpected(fetched.error());
  }
  return work;
}

}  // namespace kelm
