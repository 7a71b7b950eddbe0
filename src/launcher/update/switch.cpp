#include "launcher/update/switch.h"

#include <set>

#include "base/path.h"
#include "base/strformat.h"
#include "base/text.h"
#include "launcher/transfer.h"
#include "launcher/update/marker.h"
#include "launcher/update/update_messages.h"
#include "os/fs.h"

namespace kelm {

namespace {

constexpr std::string_view kShopDataSuffix = ".sqlite";

// A second name for a file that must stay in both trees; a copy where the volume has no links.
Result<> secondName(const std::string& file, const std::string& name) {
  if (os::linkFile(file, name)) return {};
  return os::copyFile(file, name);
}

// Which way the entries that one application lacks go between two trees.
enum class Carry {
  over,  // into the new application: shop data moved, every other file given a second name
  back,  // into the kept application: shop data moved, the rest is the undone version's own
};

// What `from` holds and `to` lacks, carried as `way` says; folders in both are walked. Links are
// never followed nor carried. Each step can be taken again: what was carried is in `to`.
Result<> carry(const std::string& from, const std::string& to, Carry way, bool top, bool inShopData) {
  const auto names = os::listFolder(from);
  const auto present = os::listFolder(to);
  if (!names) return std::unexpected(names.error());
  if (!present) return std::unexpected(present.error());
  // Windows does not tell letter cases apart, so neither does the comparison.
  std::set<std::string> there;
  for (const std::string& name : *present) there.insert(toLower(name));
  for (const std::string& name : *names) {
    const std::string source = joinPath(from, name);
    const std::string target = joinPath(to, name);
    const bool shop = inShopData || isShopData(name, top);
    const auto kind = os::entryKind(source);
    if (!kind) return std::unexpected(kind.error());
    if (*kind == os::EntryKind::link) continue;
    const bool folder = *kind == os::EntryKind::folder;
    Result<> carried;
    if (there.contains(toLower(name))) {
      if (folder && os::entryKind(target).value_or(os::EntryKind::missing) == os::EntryKind::folder) {
        carried = carry(source, target, way, false, shop);
      }
    } else if (shop) {
      carried = os::renamePath(source, target);
    } else if (way == Carry::back) {
      continue;
    } else if (folder) {
      carried = os::createDirs(target);
      if (carried) carried = carry(source, target, way, false, false);
    } else {
      carried = secondName(source, target);
    }
    if (!carried) return carried;
  }
  return {};
}

// The tree at `dir` gone: renamed aside first, so that a removal cut short never leaves half a
// tree under a name that counts.
Result<> discardTree(const Layout& layout, const std::string& dir) {
  (void)os::removeAll(layout.discardedDir);  // a leftover; the rename fails while it stays
  if (os::pathExists(dir)) {
    if (auto aside = os::renamePath(dir, layout.discardedDir); !aside) return aside;
  }
  return os::removeAll(layout.discardedDir);
}

// The kept place made ready: the older kept version gone, the installed executable kept by a
// second name (it keeps its permissions), the application to come by rename.
Result<> prepareKept(const Layout& layout) {
  auto kept = discardTree(layout, layout.kept.dir);
  if (kept) kept = os::createDirs(layout.kept.dir);
  if (kept && os::pathExists(layout.installed.exe)) kept = os::linkFile(layout.installed.exe, layout.kept.exe);
  if (!kept) return failText(msg::kKeepFailed, kept.error());
  return {};
}

// The new version whole under next-version.partial, then under its own name.
Result<> writeIncoming(const Layout& layout, const StagedFolder& source) {
  const VersionTree& partial = layout.incomingPartial;
  auto written = os::removeAll(partial.dir);
  if (written) {
    written =
        os::copyTree(source.app, partial.app, [](const std::string& name) { return toLower(name) != kDataFolderName; });
  }
  if (written && os::pathExists(source.exe)) written = os::copyFile(source.exe, partial.exe);
  if (written) written = os::renamePath(partial.dir, layout.incoming.dir);
  if (!written) {
    (void)os::removeAll(partial.dir);  // the failure is what counts; the next install removes it first
    return failText(msg::kCopyFilesFailed, written.error());
  }
  return {};
}

// `next` in the place of the installed executable; the one there stays as the kept one's name.
Result<> switchExe(const Layout& layout, const std::string& next) {
  if (!os::pathExists(next)) return {};
  if (sameFileBytes(next, layout.installed.exe)) return os::removeFile(next);
  (void)os::removeFile(layout.exeSide);  // left by the last switch; fails while that program still runs
  return os::replaceRunningFile(next, layout.installed.exe, layout.exeSide);
}

// The installed application to `aside`, then `next` in its place.
Result<> switchApp(const Layout& layout, const std::string& next, const std::string& aside) {
  if (!os::pathExists(next)) return {};
  if (os::pathExists(layout.installed.app)) {
    if (auto moved = os::renamePath(layout.installed.app, aside); !moved) return moved;
  }
  return os::renamePath(next, layout.installed.app);
}

}  // namespace

bool isShopData(std::string_view name, bool top) {
  const std::string lower = toLower(name);
  return (top && lower == kDataFolderName) || lower.ends_with(kShopDataSuffix);
}

Result<> installVersion(const Layout& layout, const StagedFolder& source) {
  if (pendingSwitch(layout) == PendingSwitch::forward) return finishSwitch(layout);
  if (!isAppFolder(source.app)) return fail(ErrorKind::refused, std::string(msg::kInvalidPackage));
  (void)os::createDirs(layout.stateDir);  // a failure shows when the kept place is made
  if (auto kept = prepareKept(layout); !kept) return kept;
  if (auto written = writeIncoming(layout, source); !written) return written;
  return finishSwitch(layout);
}

Result<> finishSwitch(const Layout& layout) {
  const VersionTree& next = layout.incoming;
  (void)os::createDirs(layout.kept.dir);  // made before the switch; a failure shows in the renames
  if (os::pathExists(layout.installed.exe) && !os::pathExists(layout.kept.exe) && os::pathExists(next.exe)) {
    if (auto kept = os::linkFile(layout.installed.exe, layout.kept.exe); !kept) {
      return failText(msg::kCopyProgramFailed, kept.error());
    }
  }
  if (auto placed = switchExe(layout, next.exe); !placed) return failText(msg::kCopyProgramFailed, placed.error());
  auto switched = switchApp(layout, next.app, layout.kept.app);
  if (switched && isAppFolder(layout.kept.app)) {
    switched = carry(layout.kept.app, layout.installed.app, Carry::over, true, false);
  }
  if (switched) switched = os::removeAll(next.dir);
  if (!switched) return failText(msg::kCopyFilesFailed, switched.error());
  return {};
}

Result<> undoSwitch(const Layout& layout, std::string_view failedVersion) {
  if (!isAppFolder(layout.kept.app)) return fail("rollback: no previous version is kept");
  auto marked = Marker(layout.failedTrial).write(failedVersion);
  if (marked) marked = os::createDirs(layout.undone.dir);
  if (!marked) return marked;
  return finishUndo(layout);
}

Result<> finishUndo(const Layout& layout) {
  const VersionTree& kept = layout.kept;
  Result<> undone;
  if (os::pathExists(kept.app) && os::pathExists(layout.installed.app)) {
    undone = carry(layout.installed.app, kept.app, Carry::back, true, false);
  }
  if (undone) undone = switchExe(layout, kept.exe);
  if (!undone) return failText(msg::kCopyProgramFailed, undone.error());
  undone = switchApp(layout, kept.app, layout.undone.app);
  if (undone) undone = discardTree(layout, kept.dir);
  // The undone version is put aside in one rename; the next update removes it (prepareKept), so
  // that the undo itself stays a matter of renames.
  if (undone && os::pathExists(layout.undone.dir)) undone = os::renamePath(layout.undone.dir, layout.discardedDir);
  if (!undone) return failText(msg::kCopyFilesFailed, undone.error());
  return {};
}

Result<> dropLeftOverSwitch(const Layout& layout) {
  auto dropped = discardTree(layout, layout.incoming.dir);
  if (dropped) dropped = discardTree(layout, layout.undone.dir);
  if (dropped && isAppFolder(layout.kept.app)) {
    dropped = carry(layout.kept.app, layout.installed.app, Carry::over, true, false);
  }
  if (dropped) dropped = discardTree(layout, layout.kept.dir);
  if (dropped) dropped = os::removeFile(layout.failedTrial);  // the left undo's record
  return dropped;
}

PendingSwitch pendingSwitch(const Layout& layout) {
  if (os::isDirectory(layout.incoming.dir)) return PendingSwitch::forward;
  if (os::isDirectory(layout.undone.dir)) return PendingSwitch::back;
  return PendingSwitch::none;
}

std::string appBeforeSwitch(const Layout& layout) {
  switch (pendingSwitch(layout)) {
    case PendingSwitch::forward:
      return os::pathExists(layout.incoming.app) && os::pathExists(layout.installed.app) ? layout.installed.app
                                                                                         : layout.kept.app;
    case PendingSwitch::back:
      return os::pathExists(layout.kept.app) ? layout.kept.app : layout.installed.app;
    case PendingSwitch::none:
      break;
  }
  return layout.installed.app;
}

}  // namespace kelm
