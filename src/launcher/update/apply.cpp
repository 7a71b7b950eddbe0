#include "launcher/update/apply.h"

#include "archive/extract.h"
#include "base/path.h"
#include "base/quote.h"
#include "base/strformat.h"
#include "base/version.h"
#include "launcher/layout.h"
#include "launcher/notices.h"
#include "launcher/transfer.h"
#include "launcher/update/stage.h"
#include "launcher/update/switch.h"
#include "launcher/update/trust.h"
#include "launcher/update/update_messages.h"
#include "launcher/update/version.h"
#include "os/fs.h"
#include "os/kill_point.h"
#include "os/links.h"
#include "os/private_dir.h"
#include "os/process.h"
#include "os/self.h"
#include "os/shell.h"

namespace kelm {

namespace {

Result<> refuseLinks(std::string_view staged) {
  const auto hasLink = os::treeHasLink(staged);
  if (!hasLink) return failText(msg::kStagedFolderRefused, hasLink.error());
  if (*hasLink) return fail(ErrorKind::refused, strformat(msg::kStagedFolderRefused, msg::kStagedFolderHasLink));
  return {};
}

// W's file copied into the verified folder and checked there by its digest.
Result<> copyVerified(const std::string& file, const std::string& copy, std::string_view expected,
                      std::string_view notVerified) {
  if (auto copied = os::copyFile(file, copy); !copied) return failAs(copied.error(), std::string(notVerified));
  const auto digest = fileSHA(copy);
  if (!digest) return failAs(digest.error(), std::string(notVerified));
  if (!digestMatches(expected, *digest)) return fail(ErrorKind::refused, std::string(notVerified));
  return {};
}

// What W keeps, checked again: the manifest by its signature and rules, the package and the
// executable by their digests once copied into `verified`, the package unpacked there afresh.
Result<> verifyStaged(const StagedFolder& staged, const StagedFolder& verified, std::string_view appDir) {
  const auto manifest = keptManifest(staged);
  if (!manifest) return fail(ErrorKind::refused, std::string(msg::kManifestUnsigned));
  const auto info = trustedManifest(*manifest);
  if (!info) return std::unexpected(info.error());
  if (auto offered = installable(*info, localVersion(appDir), version); !offered) return offered;
  if (auto copied = copyVerified(staged.package, verified.package, info->SHA256, msg::kPackageNotVerified); !copied) {
    return copied;
  }
  if (auto unpacked = unzipInto(verified.package, verified.app); !unpacked) {
    return failText(msg::kUnpackFailed, unpacked.error());
  }
  if (auto whole = checkUnpackedPackage(verified.app, info->Version); !whole) return whole;
  if (info->ExeURL.empty()) return {};
  return copyVerified(staged.exe, verified.exe, info->ExeSHA256, msg::kProgramNotVerified);
}

// The folder to install from: W itself without a key, else the verified copy of what it keeps.
Result<std::string> installSource(const Layout& layout, std::string_view staged) {
  if (!manifestsSigned()) return std::string(staged);
  const std::string& verified = layout.verifiedDir;
  (void)os::createDirs(layout.stateDir);  // a failure shows when the verified folder is made
  (void)os::removeAll(verified);          // an earlier run's copy; createAdminOnlyDir fails while it stays
  if (auto created = os::createAdminOnlyDir(verified); !created) {
    return failText(msg::kWorkDirNotWritten, created.error());
  }
  if (auto checked = verifyStaged(stagedFolder(staged), stagedFolder(verified), layout.appDir); !checked) {
    (void)os::removeAll(verified);  // nothing refused stays in the install folder
    return std::unexpected(checked.error());
  }
  return verified;
}

}  // namespace

Result<> applyStagedFiles(const Layout& layout, std::string_view staged) {
  return installVersion(layout, stagedFolder(staged));
}

Result<> applyStagedUpdate(const Layout& layout, std::string_view staged) {
  const os::KillPointScope killPoints("elevated-apply");
  (void)os::removeFile(layout.exeSide);  // the executable an earlier update replaced
  if (auto refused = refuseLinks(staged); !refused) return refused;
  // A switch cut short is finished first, whatever W holds.
  if (pendingSwitch(layout) == PendingSwitch::forward) return finishSwitch(layout);
  const auto source = installSource(layout, staged);
  auto applied = source ? applyStagedFiles(layout, *source) : Result<>(std::unexpected(source.error()));
  if (source && *source != staged) (void)os::removeAll(*source);  // installSource removes a leftover first
  return applied;
}

std::string applyUpdateParameters(std::string_view staged) {
  return std::string(kApplyUpdateWord) + " " + quoteWindowsArg(staged);
}

Result<int> elevateSelf(std::string_view parameters) {
  const auto exe = os::executablePath();
  if (!exe) return std::unexpected(exe.error());
  os::ElevatedStart start;
  start.file = *exe;
  start.parameters = std::string(parameters);
  start.workDir = parentPath(*exe);
  start.show = os::kShowNormal;
  const auto status = os::runElevated(start);
  if (!status) return failAs(status.error(), std::string(msg::kAdminRefused));
  return *status;
}

}  // namespace kelm
