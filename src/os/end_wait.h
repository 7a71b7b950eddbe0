// Waiting for a child process to end, with a way for another thread to call the wait off: the
// process handle on Windows, a pidfd on Linux. Nothing wakes the waiting thread until one of the two
// happens.
#pragma once

#include <memory>

#include "base/result.h"

namespace kelm::os {

class EndWait {
 public:
  // A wait for the end of our child with this id (Process::pid()). The child must not have been
  // waited for yet, so that the id is still its own.
  static Result<std::unique_ptr<EndWait>> open(long pid);
  virtual ~EndWait() = default;

  // Returns once the child has ended or the wait is called off; after cancel() every wait returns
  // at once. Not for use on two threads at once.
  virtual void wait() = 0;

  // Any thread, any number of times.
  virtual void cancel() = 0;
};

}  // namespace kelm::os
