// The update check of a start, beside PHP's start and the hidden window: the window waits for its
// answer until a deadline at most (kStartCheckWait after the check began), so that a host that is
// slow, silent or unreachable never holds the kiosk. An answer in time is acted on before the
// window is shown; a later one is acted on in the background and left for the next start.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "base/result.h"
#include "launcher/layout.h"
#include "launcher/update/check.h"

namespace kelm {

// One answer handed from a worker to a waiter that waits until a deadline: exactly one of the two
// acts on it, the waiter when it came by then, else the worker.
template <class Answer>
class Handoff {
 public:
  // The worker's, once: true when the waiter takes the answer; false, the answer left with the
  // worker, when the waiter has given up.
  bool give(Answer& answer) {
    const std::lock_guard lock(mutex_);
    if (gaveUp_) return false;
    answer_ = std::move(answer);
    given_.notify_all();
    return true;
  }

  // The waiter's: the answer when it comes by the deadline (none: whenever it comes); else
  // nullopt, and the worker keeps it. A second call returns nullopt at once.
  std::optional<Answer> takeBy(std::optional<std::chrono::steady_clock::time_point> deadline) {
    std::unique_lock lock(mutex_);
    const auto given = [this] { return answer_.has_value(); };
    if (!gaveUp_ && deadline) given_.wait_until(lock, *deadline, given);
    if (!gaveUp_ && !deadline) given_.wait(lock, given);
    gaveUp_ = true;
    return std::exchange(answer_, std::nullopt);
  }

 private:
  std::mutex mutex_;
  std::condition_variable given_;
  std::optional<Answer> answer_;
  bool gaveUp_ = false;
};

using CheckAnswer = Result<std::optional<UpdateOffer>>;

class StartCheck {
 public:
  // The check of `endpoint` (findUpdate) on a thread of its own. An offer of `declined`, a version
  // this start was asked about already, is not asked again.
  StartCheck(const Layout& layout, std::string endpoint, std::string declined);
  // Stops what goes on in the background and waits for it (a download's part stays, to be resumed).
  ~StartCheck() = default;
  StartCheck(const StartCheck&) = delete;
  StartCheck& operator=(const StartCheck&) = delete;

  // Just before the window is shown: the answer when it has come by the deadline, acted on as ever
  // (the box of a failure that is shown, failureShown; the question): the offer accepted, for the
  // start to install once its server has stopped. Without an answer by then the check goes on by
  // itself: an update it finds is staged for the next start (stageForLater) at a low priority, a
  // failure to be shown is left for it (leaveFailureBox). Once; later calls return nullopt.
  std::optional<UpdateOffer> beforeWindow();

  // The same before a start's fatal end, which no window follows: the answer is waited for as
  // long as the check's own limits allow, since an update may be what mends the start.
  std::optional<UpdateOffer> beforeFatalEnd();

 private:
  std::optional<UpdateOffer> settle(std::optional<std::chrono::steady_clock::time_point> deadline);
  void goOnAlone(const CheckAnswer& answer, const std::stop_token& stop) const;

  Layout layout_;
  std::string endpoint_;
  std::string declined_;
  std::chrono::steady_clock::time_point deadline_;
  Handoff<CheckAnswer> handoff_;
  std::jthread worker_;  // last: stopped and joined before the rest goes
};

}  // namespace kelm
