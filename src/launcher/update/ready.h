// What a check that answered after the window had opened leaves for the next start, which offers
// it before any window: the update, staged in the background, and the box of a failure.
#pragma once

#include <optional>
#include <stop_token>

#include "base/result.h"
#include "launcher/layout.h"
#include "launcher/update/check.h"
#include "launcher/update/install.h"

namespace kelm {

// The offer staged into the update work folder with no window and no box (`cancel` stops it; what
// it downloaded is resumed by the next staging), W keeping the manifest, and marked ready for a
// later start. An offer of the version that already waits there is not staged again. The log
// says what happened.
void stageForLater(const Layout& layout, const UpdateOffer& offer, const std::stop_token& cancel);

// The update that waits staged, offered again by the rules of a check (offerOf on the kept
// manifest, its signature too) and with the unpacked package of that version; nullopt when there
// is none. One that is no offer any more (its version came by other means or failed here, its
// files changed) is dropped, and that is logged.
std::optional<UpdateOffer> readyUpdate(const Layout& layout);

// The ready update's question (askToInstall); on Yes it is installed at once, W checked again as
// the elevated run checks it (installStaged with StagedCheck::again). A No leaves it ready.
Result<UpdateOutcome> offerReady(const Layout& layout, const UpdateOffer& offer);

// The box of a failed check that is to be shown (failureShown) but came with the window open:
// kept for the next start.
void leaveFailureBox(const Layout& layout, const Error& failure);

// The box a check left, shown once, before any window.
void showLeftBox(const Layout& layout);

}  // namespace kelm
