// A start's install of a staged update: directly when this account may write the install folder,
// else through an elevated copy of the launcher; then the new version starts once we have ended.
#pragma once

#include <string_view>

#include "base/result.h"
#include "launcher/layout.h"

namespace kelm {

enum class UpdateOutcome {
  carryOn,     // nothing to install now; the start goes on
  handedOver,  // the update is in place and the new version starts after us; end with exit code 0
};

// Whether the direct install checks W first as the elevated run does (applyStagedUpdate): for a
// staging that waited on disk since an earlier start.
enum class StagedCheck { none, again };

// Installs the staged folder `staged` of `newVersion`, with the next start marked as the first of
// it, its trial. Marked before anything is switched, so that no interruption leaves the new version
// in place without its trial (a marker of a version that did not get installed is dropped at the
// next start); an update that did not go in takes its marker away. The relaunch is scheduled from
// here on both paths, so it never runs elevated. An elevated run that failed has shown its own box:
// carryOn, the start goes on with what is installed.
Result<UpdateOutcome> installStaged(const Layout& layout, std::string_view staged, std::string_view newVersion,
                                    StagedCheck check = StagedCheck::none);

}  // namespace kelm
