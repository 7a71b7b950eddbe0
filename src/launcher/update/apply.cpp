#include "launcher/update/apply.h"

#include "archive/extract.h"
#include "base/path.h"
#include "base/product.h"
#include "base/quote.h"
#include "base/strformat.h"
#include "base/text.h"
#include "base/version.h"
#include "launcher/build_settings.h"
#include "launcher/layout.h"
#include "launcher/notices.h"
#include "launcher/transfer.h"
#include "launcher/update/stage.h"
#include "launcher/update/swap.h"
#include "launcher/update/trust.h"
#include "launcher/update/update_messages.h"
#include "launcher/update/version.h"
#include "os/account.h"
#include "os/fs.h"
#include "os/kill_point.h"
#include "os/links.h"
#include "os/private_dir.h"
#include "os/process.h"
#include "os/self.h"
#include "os/shell.h"

namespace kelm {

namespace {

// Modify, inherited by new files and folders; the account goes before it by its identifier, so
// that the grant works in every language.
constexpr std::string_view kModifyInherited = ":(OI)(CI)M";

std::unexpected<Error> failText(std::string_view format, std::string_view inner) {
  return fail(strformat(format, inner));
}

Result<> refuseLinks(std::string_view staged) {
  const auto hasLink = os::treeHasLink(staged);
  if (!hasLink) return failText(msg::kStagedFolderRefused, hasLink.error().message);
  if (*hasLink) return failText(msg::kStagedFolderRefused, msg::kStagedFolderHasLink);
  return {};
}

// W's file copied into the verified folder and checked there by its digest.
Result<> copyVerified(std::string_view staged, std::string_view verified, std::string_view name,
                      std::string_view expected, std::string_view notVerified) {
  const std::string copy = joinPath(verified, name);
  if (!copyFile(joinPath(staged, name), copy)) return fail(std::string(notVerified));
  const auto digest = fileSHA(copy);
  if (!digest || !digestMatches(expected, *digest)) return fail(std::string(notVerified));
  return {};
}

// What W keeps, checked again: the manifest by its signature and rules, the package and the
// executable by their digests once copied into `verified`, the package unpacked there afresh.
Result<> verifyStaged(std::string_view staged, std::string_view verified, std::string_view appDir) {
  const auto bytes = os::readFile(joinPath(staged, kKeptManifestName));
  const auto signature = os::readFile(joinPath(staged, kKeptSignatureName));
  if (!bytes || !signature) return fail(std::string(msg::kManifestUnsigned));
  if (auto valid = verifyManifest(*bytes, *signature, kUpdatePublicKey); !valid) return valid;
  const auto info = decodeManifest(*bytes);
  if (!info) return std::unexpected(info.error());
  if (auto safe = addressesSafe(*info); !safe) return safe;
  if (!updateOffered(localVersion(appDir), version, *info)) return failText(msg::kNotNewer, info->Version);
  if (auto copied = copyVerified(staged, verified, kPackageFileName, info->SHA256, msg::kPackageNotVerified); !copied) {
    return copied;
  }
  const std::string app = joinPath(verified, kStagedAppName);
  if (auto unpacked = unzipInto(joinPath(verified, kPackageFileName), app); !unpacked) {
    return failText(msg::kUnpackFailed, unpacked.error().message);
  }
  if (auto whole = checkUnpackedPackage(app, info->Version); !whole) return whole;
  if (info->ExeURL.empty()) return {};
  return copyVerified(staged, verified, kPendingExeName, info->ExeSHA256, msg::kProgramNotVerified);
}

// The folder to install from: W itself without a key, else the verified copy of what it keeps.
Result<std::string> installSource(std::string_view installDir, std::string_view appDir, std::string_view staged) {
  if (!manifestsSigned()) return std::string(staged);
  const std::string runtime = runtimeFolder(installDir);
  const std::string verified = joinPath(runtime, kVerifiedFolderName);
  (void)os::createDirs(runtime);
  (void)os::removeAll(verified);
  if (auto created = os::createAdminOnlyDir(verified); !created) {
    return failText(msg::kWorkDirNotWritten, created.error().message);
  }
  if (auto checked = verifyStaged(staged, verified, appDir); !checked) {
    (void)os::removeAll(verified);  // nothing refused stays in the install folder
    return std::unexpected(checked.error());
  }
  return verified;
}

}  // namespace

Result<> copyTreeSkip(std::string_view source, std::string_view destination, const std::set<std::string>& skip) {
  return os::copyTree(source, destination, [&skip](const std::string& name) { return !skip.contains(toLower(name)); });
}

namespace {

// The new executable beside the old one, under a name of its own until it is whole: a start finds
// either no pending executable or a complete one, never one cut short to swap in.
Result<> placePendingExe(const std::string& stagedExe, std::string_view installDir) {
  const std::string pending = joinPath(installDir, kPendingExeName);
  const std::string partial = pending + std::string(kPartialSuffix);
  auto placed = copyFile(stagedExe, partial);
  if (placed) placed = os::renamePath(partial, pending);
  if (!placed) (void)os::removeFile(partial);
  return placed;
}

}  // namespace

std::string applyingMarkerPath(std::string_view installDir) {
  return joinPath(runtimeFolder(installDir), kApplyingMarkerName);
}

Result<> applyStagedFiles(std::string_view installDir, std::string_view appDir, std::string_view staged) {
  const std::string stagedApp = joinPath(staged, kStagedAppName);
  if (!isAppFolder(stagedApp)) {
    return fail(std::string(msg::kInvalidPackage));
  }
  // From here until all is copied the marker names the staged folder, so that a start after an
  // interruption finishes the copy (resumeInterruptedUpdate) instead of running half-copied files.
  const std::string marker = applyingMarkerPath(installDir);
  (void)os::createDirs(parentPath(marker));
  (void)os::writeFile(marker, staged);

  // The executable first: when placing it fails nothing else has changed, and the app folder is
  // never newer than the launcher that is to run it.
  const std::string stagedExe = joinPath(staged, kPendingExeName);
  if (os::pathExists(stagedExe)) {
    if (auto placed = placePendingExe(stagedExe, installDir); !placed) {
      (void)os::removeFile(marker);
      return fail(strformat(msg::kCopyProgramFailed, placed.error().message));
    }
  }
  // The version file goes after the rest of the tree: a copy that stops part-way leaves the old
  // version named, and the folder never claims a version whose files it does not hold.
  auto treeCopied = copyTreeSkip(stagedApp, appDir, {"data", std::string(kVersionEntry)});
  if (treeCopied) {
    treeCopied =
        os::copyTree(stagedApp, appDir, [](const std::string& name) { return toLower(name) == kVersionEntry; });
  }
  if (!treeCopied) return fail(strformat(msg::kCopyFilesFailed, treeCopied.error().message));
  (void)os::removeFile(marker);
  return {};
}

Result<> applyStagedUpdate(std::string_view installDir, std::string_view appDir, std::string_view staged) {
  const os::KillPointScope killPoints("elevated-apply");
  if (auto refused = refuseLinks(staged); !refused) return refused;
  const auto source = installSource(installDir, appDir, staged);
  auto applied = source ? applyStagedFiles(installDir, appDir, *source) : Result<>(std::unexpected(source.error()));
  if (source && *source != staged) (void)os::removeAll(*source);
  if (!applied) return applied;
  const SwapPaths paths = swapPaths(installDir);
  (void)os::createDirs(paths.runtimeDir);
  (void)os::writeFile(paths.marker, "1");
  // Last: icacls /T would also open the verified folder to the account while it still existed.
  grantAskerModify(installDir);
  return {};
}

bool dirWritable(std::string_view folder) {
  if (!os::createDirs(folder)) return false;
  const std::string probe = joinPath(folder, kWriteProbeName);
  if (!os::writeFile(probe, "1")) return false;
  (void)os::removeFile(probe);
  return true;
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
  if (!status) return fail(std::string(msg::kAdminRefused));
  return *status;
}

void grantAskerModify(std::string_view installDir) {
  const auto sid = os::parentProcessUserSid();
  if (!sid) {
    logf("update grant: %v", sid.error());
    return;
  }
  // A system program: the elevated run loads nothing from a folder users write.
  auto icacls = os::startSystemProgram(
      "icacls", {std::string(installDir), "/grant", "*" + *sid + std::string(kModifyInherited), "/T"});
  if (icacls) (void)icacls->wait();
}

}  // namespace kelm
