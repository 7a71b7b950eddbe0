// Putting a staged update into the install folder: directly when the user may write there, or in
// an elevated copy of the launcher ("--apply-update" W). Either switches the installed version for
// the staged one (launcher/update/switch.h); nobody is granted any right on the install folder.
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"
#include "launcher/layout.h"

namespace kelm {

inline constexpr std::string_view kApplyUpdateWord = "--apply-update";

// The elevated run. It trusts nothing the user can write: it refuses a staged folder that is or
// holds a link, and with a key built in it installs nothing of W that it has not verified itself:
// the kept manifest's signature and rules (https addresses, a version that brings something), then
// the package and the executable copied into an administrators-only folder and checked by digest
// there, the package unpacked afresh. Then the version is installed (from that folder, or from W
// without a key). No note of the asking account chooses what is kept or put back. A switch cut
// short is finished instead of installing anything. It writes nothing into the per-user folder
// (it may run as another account) and starts nothing else: the asking run marks the update and
// schedules the relaunch. Fails with the Greek text of the refusal, the check or the switch.
Result<> applyStagedUpdate(const Layout& layout, std::string_view staged);

// The staged version installed by a switch of trees (installVersion).
Result<> applyStagedFiles(const Layout& layout, std::string_view staged);

// The running executable started elevated with these Windows command-line parameters, in its own
// folder, and waited for; its exit status. Fails with the platform's text when the executable is
// not found, else with "ακυρώθηκε το παράθυρο διαχειριστή" when the start was refused or failed.
Result<int> elevateSelf(std::string_view parameters);

// The parameters of the elevated apply of the staged folder.
std::string applyUpdateParameters(std::string_view staged);

}  // namespace kelm
