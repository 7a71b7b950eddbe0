#include "launcher/update/install.h"

#include "base/strformat.h"
#include "launcher/notices.h"
#include "launcher/update/apply.h"
#include "launcher/update/marker.h"
#include "launcher/update/swap.h"
#include "launcher/update/update_messages.h"
#include "os/fs.h"
#include "os/kill_point.h"

namespace kelm {

namespace {

// The update is in place: the new version starts once we have ended.
UpdateOutcome handOver(const Layout& layout) {
  scheduleRelaunch(layout.installDir, layout.exe);
  return UpdateOutcome::handedOver;
}

Result<UpdateOutcome> installMarked(const Layout& layout, std::string_view staged, std::string_view newVersion,
                                    StagedCheck check) {
  if (installFolderWritable(layout)) {
    const os::KillPointScope killPoints("apply");
    const auto applied =
        check == StagedCheck::again ? applyStagedUpdate(layout, staged) : applyStagedFiles(layout, staged);
    if (applied) return handOver(layout);
    logf("update apply: %v — trying elevated", applied.error());
  }
  const auto elevated = elevateSelf(applyUpdateParameters(staged));
  if (!elevated) return failAs(elevated.error(), strformat(msg::kNeedsAdmin, newVersion, elevated.error()));
  if (*elevated != 0) {
    logf("update elevated apply: exit %v", *elevated);
    return UpdateOutcome::carryOn;
  }
  return handOver(layout);
}

}  // namespace

Result<UpdateOutcome> installStaged(const Layout& layout, std::string_view staged, std::string_view newVersion,
                                    StagedCheck check) {
  if (auto marked = Marker(layout.justUpdated).write(newVersion); !marked) logf("update: %v", marked.error());
  const auto outcome = installMarked(layout, staged, newVersion, check);
  if (!outcome || *outcome != UpdateOutcome::handedOver) {
    (void)os::removeFile(layout.justUpdated);  // a marker left is dropped at the next start
  }
  return outcome;
}

}  // namespace kelm
