/*
 * Hands tasks between threads with one mutex and a flag that lets a single wake-up cover many
 * pushes.
 */
#include "webhost/task_queue.h"

#include <utility>

namespace kelm::webhost {

bool TaskQueue::push(std::function<void()> task) {
  std::lock_guard lock(mutex_);
  if (closed_) {
    return false;
  }
  tasks_.push_back(std::move(task));
  const bool wake = !wakePending_;
  wakePending_ = true;
  return wake;
}

void TaskQueue::runPending() {
  std::deque<std::function<void()>> batch;
  {
    // Taking the batch and clearing the flag under one lock makes a later push ask for its own
    // wake-up.
    std::lock_guard lock(mutex_);
    batch.swap(tasks_);
    wakePending_ = false;
  }
  for (auto& task : batch) {
    task();
  }
}

void TaskQueue::close() {
  // Declared before the lock, so dropped tasks are destroyed after its release; a task destructor
  // using this queue would otherwise deadlock.
  std::deque<std::function<void()>> dropped;
  std::lock_guard lock(mutex_);
  closed_ = true;
  dropped.swap(tasks_);
  wakePending_ = false;
}

}  // namespace kelm::webhost
