// The watchdog of the application server while the window is open: a PHP that ends by itself is
// started again, at most kServerRestarts times in kServerRestartSpan, and the page is loaded anew
// once the port answers and is the new server's; after that the run ends in the fatal box.
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <thread>

#include "launcher/app_server.h"

namespace kelm {

inline constexpr int kServerRestarts = 3;
inline constexpr std::chrono::seconds kServerRestartSpan{60};
inline constexpr std::chrono::milliseconds kServerWatchPoll{250};

// How many restarts the recent past allows.
class RestartBudget {
 public:
  // Whether one more restart at `now` stays within kServerRestarts in kServerRestartSpan; counts it
  // when it does.
  bool take(std::chrono::steady_clock::time_point now);

 private:
  std::deque<std::chrono::steady_clock::time_point> restarts_;
};

// Watches `server` on a thread of its own, asleep until the server's process ends; `reload` runs
// (on that thread) after each restart whose port check passed. The thread ends once the server is
// stopped; a stop request before that keeps it from bringing the server back. A server that cannot
// be brought back ends the process in the fatal box, the server killed.
std::jthread watchServer(AppServer server, std::function<void()> reload);

}  // namespace kelm
