#include "launcher/update/start_check.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace kelm {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Exactly one side acts on the answer, however the worker's give and the waiter's deadline fall.
TEST(Handoff, TheAnswerGoesToExactlyOneSide) {
  enum class Order { givenFirst, givenDuringTheWait, givenWhileWaitingWithoutDeadline, givenAfterTheWaiterGaveUp };
  for (const Order order : {Order::givenFirst, Order::givenDuringTheWait, Order::givenWhileWaitingWithoutDeadline,
                            Order::givenAfterTheWaiterGaveUp}) {
    const int what = static_cast<int>(order);
    Handoff<int> handoff;
    std::atomic<bool> given = false, waited = false, workerKept = false;
    std::jthread worker([&] {
      if (order == Order::givenDuringTheWait || order == Order::givenWhileWaitingWithoutDeadline)
        std::this_thread::sleep_for(100ms);
      if (order == Order::givenAfterTheWaiterGaveUp) waited.wait(false);
      int answer = 42;
      if (!handoff.give(answer)) workerKept = answer == 42;
      given = true;
      given.notify_all();
    });
    if (order == Order::givenFirst) given.wait(false);
    const auto wait = order == Order::givenAfterTheWaiterGaveUp ? 10ms : 30s;
    const auto taken = handoff.takeBy(
        order == Order::givenWhileWaitingWithoutDeadline ? std::nullopt : std::optional(Clock::now() + wait));
    waited = true;
    waited.notify_all();
    worker.join();
    const bool waiterTakes = order != Order::givenAfterTheWaiterGaveUp;
    EXPECT_EQ(taken.has_value(), waiterTakes) << what;
    EXPECT_EQ(taken.value_or(0), waiterTakes ? 42 : 0) << what;
    EXPECT_EQ(workerKept.load(), !waiterTakes) << what;
    EXPECT_FALSE(handoff.takeBy(Clock::now() + 1s)) << what << ": taken twice";
  }
}

}  // namespace
}  // namespace kelm
