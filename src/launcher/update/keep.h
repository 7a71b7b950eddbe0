// The version an update replaced, kept whole in the install folder (runtime\previous-version: its
// executable and its application) so that a first start of the new version that fails can put it
// back (launcher/update/switch.h). It holds one version: the one before the last update.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "launcher/layout.h"

namespace kelm {

// Whether a kept version is there to go back to.
bool hasKept(const Layout& layout);

// Whether the kept executable differs from the installed one (the update brought a new one).
bool keptExeDiffers(const Layout& layout);

// Whether `version` is one whose first start failed here: the install folder's record, or this
// account's while that version is still the installed one.
bool versionFailedHere(const Layout& layout, std::string_view version);

}  // namespace kelm
