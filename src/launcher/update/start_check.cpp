#include "launcher/update/start_check.h"

#include "launcher/build_settings.h"
#include "launcher/notices.h"
#include "launcher/update/ready.h"
#include "os/thread_priority.h"

namespace kelm {

StartCheck::StartCheck(const Layout& layout, std::string endpoint, std::string declined)
    : layout_(layout),
      endpoint_(std::move(endpoint)),
      declined_(std::move(declined)),
      deadline_(std::chrono::steady_clock::now() + kStartCheckWait),
      worker_([this](const std::stop_token& stop) {
        CheckAnswer answer = findUpdate(layout_, endpoint_, stop);
        if (!handoff_.give(answer)) goOnAlone(answer, stop);
      }) {}

std::optional<UpdateOffer> StartCheck::beforeWindow() { return settle(deadline_); }

std::optional<UpdateOffer> StartCheck::beforeFatalEnd() { return settle(std::nullopt); }

std::optional<UpdateOffer> StartCheck::settle(std::optional<std::chrono::steady_clock::time_point> deadline) {
  auto answer = handoff_.takeBy(deadline);
  if (!answer) {
    logf("update: no answer within %d ms; the check goes on with the window open", kStartCheckWait.count());
    return std::nullopt;
  }
  if (!*answer) {
    if (failureShown(layout_, answer->error())) showUpdateFailure(answer->error());
    return std::nullopt;
  }
  auto& offer = **answer;
  if (!offer || offer->info.Version == declined_ || !askToInstall(layout_, *offer)) return std::nullopt;
  return std::move(*offer);
}

void StartCheck::goOnAlone(const CheckAnswer& answer, const std::stop_token& stop) const {
  os::lowerThreadPriority();  // the window and PHP come first
  if (!answer) {
    if (answer.error().is(ErrorKind::cancelled)) return;  // the program ended first; the next start checks
    if (failureShown(layout_, answer.error())) leaveFailureBox(layout_, answer.error());
    return;
  }
  if (*answer) stageForLater(layout_, **answer, stop);  // one declined at this start waits staged already
}

}  // namespace kelm
