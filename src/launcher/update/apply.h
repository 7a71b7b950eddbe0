// Putting a staged update into the install folder: directly when the user may write there, or in
// an elevated copy of the launcher ("--apply-update" W). Either places the executable and copies the
// application; nobody is granted any right on the install folder.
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
// there, the package unpacked afresh. Then the files (from that folder, or from W without a key).
// It writes nothing into the per-user folder (it may run as another account) and starts nothing
// else: the asking run marks the update and schedules the relaunch. W\failed-version is
// applyStagedFiles' `failed`. Fails with the Greek text of the refusal, the check or the copy.
Result<> applyStagedUpdate(const Layout& layout, std::string_view staged);

// The installed version kept (keepPrevious), then W\TivaraKelm.exe.new in the place of the
// executable when there is one (whole or not at all), then W\app into the app folder (its
// top-level "data" in any case left alone, its "VERSION" after all else). Fails with the Greek text
// of the failing keeping or copy; what was copied before stays, but a failure to place the
// executable comes before any app file. The applying marker is there from the end of the keeping
// until the copy is complete, and stays after a failed tree copy, so that a later start finishes it
// (without keeping anything again). `failed`: the installed version when the asking account runs
// the kept version instead, as a first start of it failed where the install folder could not be
// changed; that kept version is put back before it is kept again.
Result<> applyStagedFiles(const Layout& layout, std::string_view staged, std::string_view failed = {});

// The running executable started elevated with these Windows command-line parameters, in its own
// folder, and waited for; its exit status. Fails with the platform's text when the executable is
// not found, else with "ακυρώθηκε το παράθυρο διαχειριστή" when the start was refused or failed.
Result<int> elevateSelf(std::string_view parameters);

// The parameters of the elevated apply of the staged folder.
std::string applyUpdateParameters(std::string_view staged);

}  // namespace kelm
