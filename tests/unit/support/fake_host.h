// A web-view host without a window, for the unit tests of the launcher's windows. Hosts on one
// FakeLoop share it as the real ones share the window thread's message loop: whoever runs the loop
// is the window thread, each host's dispatched tasks reach it through the host's own real
// webhost::TaskQueue, and terminating or closing any host ends one run of the loop. The host records
// what the program asked of it.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "webhost/host.h"
#include "webhost/task_queue.h"

namespace kelm::test {

// The window thread's one loop: items of every host, run in order by whoever runs the loop. A quit
// queued before run() ends the next run at once, as a queued quit message does.
class FakeLoop {
 public:
  void post(std::function<void()> item);
  void quit() { post({}); }
  // Runs items until a quit; the calling thread is the window thread from then on.
  void run();
  bool onWindowThread();

 private:
  std::mutex mutex_;
  std::condition_variable woken_;
  std::deque<std::function<void()>> items_;
  std::thread::id windowThread_;
};

class FakeHost final : public webhost::Host {
 public:
  // A host on a loop of its own, or on one it shares with other hosts; `face` names it in a test.
  explicit FakeHost(std::shared_ptr<FakeLoop> loop = std::make_shared<FakeLoop>(), std::string face = {});

  void setMessageHandler(webhost::MessageHandler) override {}
  void addBinding(std::string_view, std::string_view) override {}
  void navigate(std::string_view url) override { navigations.emplace_back(url); }
  std::intptr_t nativeHandle() const override { return 0; }
  void showMaximized() override {}
  void bringToFront() override { ++fronted; }
  bool isOpen() const override;
  void run() override { loop_->run(); }
  // False once the window is closed or destroyed: the task is dropped.
  bool dispatch(std::function<void()> task) override;
  void terminate() override;
  void resolve(std::string_view id, std::string_view answerJson) override { resolved.emplace_back(id, answerJson); }
  void destroy() override;

  // What the user's click on the close button does: the window is gone and the loop ends.
  void closeByUser();
  // Whether the last terminate() came from the thread that runs the loop.
  bool terminatedOnWindowThread();

  const std::string face;
  // Window thread only.
  int fronted = 0;
  int destroyed = 0;
  std::vector<std::string> navigations;
  std::vector<std::pair<std::string, std::string>> resolved;

 private:
  std::shared_ptr<FakeLoop> loop_;
  // Shared with the wake-ups on the loop, which may outlive the host.
  std::shared_ptr<webhost::TaskQueue> tasks_ = std::make_shared<webhost::TaskQueue>();
  mutable std::mutex mutex_;
  bool open_ = true;
  bool terminatedOnWindowThread_ = false;
};

}  // namespace kelm::test
