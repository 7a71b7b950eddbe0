/*
 * Runs queued work on whichever thread calls the loop, and lets hosts hand tasks to it from other
 * threads. A dispatched task goes into the host's own queue, and a wake-up posted to the shared
 * loop later drains that queue. An empty function in the loop serves as the quit.
 */
#include "support/fake_host.h"

namespace kelm::test {

void FakeLoop::post(std::function<void()> item) {
  const std::lock_guard lock(mutex_);
  items_.push_back(std::move(item));
  woken_.notify_one();
}

void FakeLoop::run() {
  std::unique_lock lock(mutex_);
  windowThread_ = std::this_thread::get_id();
  for (;;) {
    woken_.wait(lock, [this] { return !items_.empty(); });
    auto item = std::move(items_.front());
    items_.pop_front();
    // The quit is already popped, so it ends this run only; items behind it wait for the next run.
    if (!item) return;  // a quit
    // Items run without the lock, since they may post to this loop or call a host that does.
    lock.unlock();
    item();
    lock.lock();
  }
}

bool FakeLoop::onWindowThread() {
  const std::lock_guard lock(mutex_);
  return std::this_thread::get_id() == windowThread_;
}

FakeHost::FakeHost(std::shared_ptr<FakeLoop> loop, std::string shownFace)
    : face(std::move(shownFace)), loop_(std::move(loop)) {}

bool FakeHost::isOpen() const {
  const std::lock_guard lock(mutex_);
  return open_;
}

bool FakeHost::dispatch(std::function<void()> task) {
  const std::lock_guard lock(mutex_);
  if (!open_) return false;
  // One wake-up runs every task queued until then, as a real host's does.
  if (tasks_->push(std::move(task))) loop_->post([tasks = tasks_] { tasks->runPending(); });
  return true;
}

void FakeHost::terminate() {
  {
    const std::lock_guard lock(mutex_);
    terminatedOnWindowThread_ = loop_->onWindowThread();
  }
  loop_->quit();
}

// Refuses new tasks before the queue is closed. Unlike closeByUser(), it leaves the loop running.
void FakeHost::destroy() {
  {
    const std::lock_guard lock(mutex_);
    open_ = false;
  }
  tasks_->close();
  ++destroyed;
}

void FakeHost::closeByUser() {
  {
    const std::lock_guard lock(mutex_);
    open_ = false;
  }
  loop_->quit();
}

bool FakeHost::terminatedOnWindowThread() {
  const std::lock_guard lock(mutex_);
  return terminatedOnWindowThread_;
}

}  // namespace kelm::test
