#include "launcher/update/app_copy.h"

#include "base/path.h"
#include "base/strformat.h"
#include "base/text.h"
#include "launcher/layout.h"
#include "launcher/update/update_messages.h"
#include "launcher/update/version.h"
#include "os/fs.h"

namespace kelm {

namespace {

// Removes what lies below `target` and not below `source`; at the top the data folder is left
// alone. Links are removed as names and never followed.
Result<> pruneTo(std::string_view source, std::string_view target, bool top) {
  const auto names = os::listFolder(target);
  if (!names) return std::unexpected(names.error());
  for (const std::string& name : *names) {
    if (top && toLower(name) == kDataFolderName) continue;
    const std::string from = joinPath(source, name);
    const std::string here = joinPath(target, name);
    const auto kind = os::entryKind(here);
    if (!kind) return std::unexpected(kind.error());
    if (!os::pathExists(from)) {
      if (auto removed = os::removeAll(here); !removed) return removed;
    } else if (*kind == os::EntryKind::folder && os::entryKind(from) == os::EntryKind::folder) {
      if (auto pruned = pruneTo(from, here, false); !pruned) return pruned;
    }
  }
  return {};
}

}  // namespace

Result<> copyTreeSkip(std::string_view source, std::string_view destination, const std::set<std::string>& skip) {
  return os::copyTree(source, destination, [&skip](const std::string& name) { return !skip.contains(toLower(name)); });
}

Result<> copyAppOver(std::string_view source, std::string_view appDir, bool prune) {
  // Windows does not tell letter cases apart, so neither do the names compared here.
  const std::string version = toLower(kVersionFileName);
  auto copied = copyTreeSkip(source, appDir, {std::string(kDataFolderName), version});
  if (copied && prune) copied = pruneTo(source, appDir, true);
  if (copied) {
    copied = os::copyTree(source, appDir, [&version](const std::string& name) { return toLower(name) == version; });
  }
  if (!copied) return failText(msg::kCopyFilesFailed, copied.error());
  return {};
}

}  // namespace kelm
