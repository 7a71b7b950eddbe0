// Switching versions as whole trees. An update writes the new version whole as runtime\next-version
// and then switches by renames: the installed executable and application become the kept version
// (runtime\previous-version), the new ones take their places. An undo is the same switch backwards,
// through runtime\undone-version. A tree's presence says that its switch is to be finished, and
// each step of finishing one can run again, so a switch cut short anywhere is finished by the next
// run that may write the install folder and never leaves a mix of two versions.
//
// What the installed application holds and the new one lacks (app\data, the .sqlite files, files
// an application writes into its own folder) goes into the new application: shop data by rename,
// never copied, and back on an undo; every other such file as a second name of the same file
// (a hard link), so that the kept version stays whole where it lies.
#pragma once

#include <string_view>

#include "base/result.h"
#include "launcher/layout.h"
#include "launcher/update/stage.h"
#include "launcher/update/start_step.h"

namespace kelm {

// Whether an entry of an application is shop data: the top-level "data" folder or a .sqlite file
// (any case), and everything below such a folder.
bool isShopData(std::string_view name, bool top);

// Installs `source` (its app, and its executable when there is one): the installed executable
// kept by a second name and the older kept version removed (failures worded "δεν φυλάχτηκε η
// προηγούμενη έκδοση"), the new version copied whole into runtime\next-version (its top-level
// "data" left out), then the switch. A switch still to be finished is finished instead, and
// nothing new is installed. Failures before the switch leave the installed version as it was.
Result<> installVersion(const Layout& layout, const StagedFolder& source);

// Finishes the switch to runtime\next-version: the executable, then the application, then what
// the kept application holds that the new one lacks. Fails with "αντιγραφή αρχείων:" or
// "αντιγραφή προγράμματος:" and the failing step; the tree stays for the next run.
Result<> finishSwitch(const Layout& layout);

// The kept version back in place for every account: `failedVersion` recorded first
// (runtime\trial-failed: counted once the kept version serves), then the switch backwards, the
// kept folder gone at its end and the undone version put aside (runtime\previous-version.partial)
// until the next update removes it.
Result<> undoSwitch(const Layout& layout, std::string_view failedVersion);

// Finishes an undo that was cut short (runtime\undone-version is there).
Result<> finishUndo(const Layout& layout);

// The trees of a switch left from before the installed version came by other means, gone with the
// version kept then (what its application holds that the installed one lacks is carried over first,
// as after an update).
Result<> dropLeftOverSwitch(const Layout& layout);

// What a start finds of a switch cut short.
PendingSwitch pendingSwitch(const Layout& layout);

// The application a run that cannot finish a pending switch serves: the old version, whole, where
// it lies at that step (the install folder's app, or the kept one once the app has moved).
std::string appBeforeSwitch(const Layout& layout);

}  // namespace kelm
