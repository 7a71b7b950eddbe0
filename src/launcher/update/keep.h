// The version an update replaces, kept whole in the install folder (runtime\previous-version: its
// executable and its application without app\data) so that a first start of the new version that
// fails can put it back. It holds one version: the one before the last update.
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"
#include "launcher/layout.h"

namespace kelm {

// Copies the executable and the application (without its top-level data) into the kept folder. It is
// built as previous-version.partial and takes the place of an older kept version only when whole,
// so a kept folder is always one version whole. Fails with the copy's error; then nothing was kept.
Result<> keepPrevious(const Layout& layout);

// Whether a kept version is there to go back to.
bool hasKept(const Layout& layout);

// Whether the kept version is the installed one: kept by an update cut short before its copy, or
// left by a put-back that ended before it removed the kept folder. It serves nothing.
bool keptIsInstalled(const Layout& layout);

// Whether the kept executable differs from the installed one (the update brought a new one).
bool keptExeDiffers(const Layout& layout);

// The kept version back in the place of the installed one, for every account: `failedVersion` is
// remembered first (runtime\failed-version), then the executable is placed as an update places it,
// the kept application copied over app, what the failed version added to it removed (app\data is
// left alone) and app\VERSION written last. The restoring marker is there until the application is
// whole, so that a start after an interruption finishes it (resumeRestore); last the kept folder
// goes, so that it is never put back twice. Fails with the Greek text of the failing copy.
Result<> restoreKept(const Layout& layout, std::string_view failedVersion);

// At start: finishes a put-back that was interrupted (the restoring marker is there) when this run
// may write the install folder. Whether the executable changed under the running program, which
// must then make way for it. A failure is logged; the marker stays for the next start.
bool resumeRestore(const Layout& layout);

// Whether `version` is one whose first start failed here: the install folder's record or this
// account's.
bool versionFailedHere(const Layout& layout, std::string_view version);

}  // namespace kelm
