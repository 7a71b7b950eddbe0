// The window thread's queue of dispatched tasks: filled from any thread under a lock, emptied on
// the window thread in the order the tasks came.
#pragma once

#include <deque>
#include <functional>
#include <mutex>

namespace kelm::webhost {

class TaskQueue {
 public:
  // Queues the task. True when the window thread must be woken: the queue had no wake-up pending.
  // False also when the queue is closed; the task is then dropped.
  bool push(std::function<void()> task);
  // Runs the tasks queued so far, in order, outside the lock (a task may push again; that task
  // runs after the next wake-up). Window thread only.
  void runPending();
  // Drops every queued task and every later one.
  void close();

 private:
  std::mutex mutex_;
  std::deque<std::function<void()>> tasks_;
  bool wakePending_ = false;
  bool closed_ = false;
};

}  // namespace kelm::webhost
