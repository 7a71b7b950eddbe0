#include "launcher/update/ready.h"

#include "launcher/notices.h"
#include "launcher/update/marker.h"
#include "launcher/update/stage.h"

namespace kelm {

namespace {

// The staged update of W that its ready mark names, still an offer; the reason when it is not.
Result<std::optional<UpdateOffer>> stagedOffer(const Layout& layout, const StagedFolder& work) {
  const std::string readyVersion = Marker(work.ready).read();
  if (readyVersion.empty()) return std::nullopt;
  auto manifest = keptManifest(work);
  if (!manifest) return fail(ErrorKind::refused, "the staged update keeps no manifest");
  auto offer = offerOf(layout, std::move(*manifest));
  if (!offer || !*offer) return offer;
  if ((*offer)->info.Version != readyVersion)
    return fail(ErrorKind::refused, "the staged update is of another version");
  if (auto whole = checkUnpackedPackage(work.app, readyVersion); !whole) return std::unexpected(whole.error());
  return offer;
}

}  // namespace

void stageForLater(const Layout& layout, const UpdateOffer& offer, const std::stop_token& cancel) {
  const StagedFolder work = stagedFolder(layout.updateWorkDir);
  const std::string& version = offer.info.Version;
  if (Marker(work.ready).read() == version) return;  // staged by an earlier start, offered at each start
  logf("update: %s found after the window opened; staging it for the next start", version);
  const StageOptions options{.keep = &offer.manifest, .windowless = true, .cancel = cancel};
  const auto staged = stageUpdate(layout.updateWorkDir, offer.info.URL, offer.info, options);
  if (!staged) {
    logf("update: %s not staged: %v", version, staged.error());
    return;
  }
  if (auto marked = Marker(work.ready).write(version); !marked) {
    logf("update: %v", marked.error());
    return;
  }
  logf("update: %s staged; offered at the next start", version);
}

std::optional<UpdateOffer> readyUpdate(const Layout& layout) {
  const StagedFolder work = stagedFolder(layout.updateWorkDir);
  if (!Marker(work.ready).present()) return std::nullopt;
  auto offer = stagedOffer(layout, work);
  if (offer && *offer) return std::move(**offer);
  if (!offer)
    logf("update: the staged update is dropped: %v", offer.error());
  else
    logf("update: the staged update is no longer offered; dropped");
  (void)Marker(work.ready).remove();  // the next staging empties W
  return std::nullopt;
}

Result<UpdateOutcome> offerReady(const Layout& layout, const UpdateOffer& offer) {
  if (!askToInstall(layout, offer)) return UpdateOutcome::carryOn;
  return installStaged(layout, layout.updateWorkDir, offer.info.Version, StagedCheck::again);
}

void leaveFailureBox(const Layout& layout, const Error& failure) {
  logf("update: %v", failure);
  if (auto left = Marker(layout.checkNotice).write(updateFailureText(failure)); !left) logf("update: %v", left.error());
}

void showLeftBox(const Layout& layout) {
  const Marker notice(layout.checkNotice);
  if (!notice.present()) return;
  const std::string text = notice.read();
  (void)notice.remove();  // shown once: a box that comes again needs a check that fails again
  if (!text.empty()) messageBox(text, kStyleInfo);
}

}  // namespace kelm
