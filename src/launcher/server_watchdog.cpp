#include "launcher/server_watchdog.h"

#include <utility>

#include "launcher/messages.h"
#include "launcher/notices.h"
#include "webhost/app_address.h"

namespace kelm {

namespace {

// Kills the server and ends the process with the box.
[[noreturn]] void giveUp(AppServer& server, std::string_view text) {
  server.stop();
  fatal(text);
}

// Waits for the restarted server's port in short steps so that a stop request is not held up.
bool portAnswers(const std::stop_token& stop) {
  const auto deadline = std::chrono::steady_clock::now() + kPortWaitSpan;
  while (!stop.stop_requested() && std::chrono::steady_clock::now() < deadline) {
    if (waitPort(webhost::kServerHost, webhost::kServerPort, kServerWatchPoll)) return true;
  }
  return false;
}

}  // namespace

bool RestartBudget::take(std::chrono::steady_clock::time_point now) {
  while (!restarts_.empty() && now - restarts_.front() >= kServerRestartSpan) restarts_.pop_front();
  if (restarts_.size() >= static_cast<std::size_t>(kServerRestarts)) return false;
  restarts_.push_back(now);
  return true;
}

std::jthread watchServer(AppServer server, std::function<void()> reload) {
  return std::jthread([server = std::move(server), reload = std::move(reload)](std::stop_token stop) mutable {
    RestartBudget budget;
    while (!stop.stop_requested()) {
      if (!server.waitForEnd(kServerWatchPoll)) return;  // stopped by our own end
      if (!server.endedByItself()) continue;
      logf("php server ended while the window was open");
      if (!budget.take(std::chrono::steady_clock::now())) giveUp(server, msg::kServerKeepsEnding);
      if (auto restarted = server.restart(); !restarted) {
        if (stop.stop_requested()) return;  // stopped by our own end meanwhile
        giveUp(server, strformat(msg::kServerNotStarted, restarted.error()));
      }
      if (!portAnswers(stop)) {
        if (stop.stop_requested()) return;
        if (server.endedByItself()) continue;  // ended again: the next round counts it
        giveUp(server, msg::kServerNoPort);
      }
      if (!server.ownsPort()) {
        if (stop.stop_requested() || server.endedByItself()) continue;
        giveUp(server, msg::kPortTaken);
      }
      reload();
    }
  });
}

}  // namespace kelm
