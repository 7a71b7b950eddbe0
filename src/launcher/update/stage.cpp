#include "launcher/update/stage.h"

#include "archive/extract.h"
#include "base/path.h"
#include "base/strformat.h"
#include "launcher/layout.h"
#include "launcher/transfer.h"
#include "launcher/update/swap.h"
#include "launcher/update/update_messages.h"
#include "os/fs.h"
#include "os/kill_point.h"

namespace kelm {

namespace {

char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::unexpected<Error> failText(std::string_view format, const Error& inner) {
  return fail(strformat(format, inner.message));
}

// Downloads url to path and checks its digest; the three failures as the caller words them.
Result<> fetchVerified(std::string_view url, const std::string& path, std::string_view expected,
                       std::string_view notDownloaded, std::string_view notVerified) {
  if (auto fetched = download(url, path); !fetched) return failText(notDownloaded, fetched.error());
  const auto digest = fileSHA(path);
  if (!digest) return std::unexpected(digest.error());
  if (!digestMatches(expected, *digest)) return fail(std::string(notVerified));
  return {};
}

}  // namespace

bool digestMatches(std::string_view expected, std::string_view actual) {
  if (expected.empty() || expected.size() != actual.size()) return false;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    if (asciiLower(expected[i]) != asciiLower(actual[i])) return false;
  }
  return true;
}

Result<std::string> stageUpdate(std::string_view packageUrl, const LatestInfo& info) {
  const os::KillPointScope killPoints("stage");
  const std::string work = updateWorkDir();
  (void)os::removeAll(work);
  if (auto created = os::createDirs(work); !created) return failText(msg::kWorkDirNotWritten, created.error());

  const std::string package = joinPath(work, kPackageFileName);
  if (auto fetched = fetchVerified(packageUrl, package, info.SHA256, msg::kPackageNotDownloaded,
                                   msg::kPackageNotVerified);
      !fetched) {
    return std::unexpected(fetched.error());
  }
  const std::string app = joinPath(work, kStagedAppName);
  if (auto unpacked = unzipInto(package, app); !unpacked) return failText(msg::kUnpackFailed, unpacked.error());
  if (!os::pathExists(joinPath(joinPath(app, "public"), "index.php"))) return fail(std::string(msg::kInvalidPackage));
  (void)os::removeFile(package);

  if (info.ExeURL.empty()) return work;
  if (auto fetched = fetchVerified(info.ExeURL, joinPath(work, kPendingExeName), info.ExeSHA256,
                                   msg::kProgramNotDownloaded, msg::kProgramNotVerified);
      !fetched) {
    return std::unexpected(fetched.error());
  }
  return work;
}

}  // namespace kelm
