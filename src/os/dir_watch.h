// Waiting for names to appear in one folder: inotify on Linux, ReadDirectoryChangesW on Windows.
// It says only that something may have changed, never what; the caller looks for itself. Changes
// made after open() are never missed, however long it is until the next wait. Another thread ends
// the watching with cancel(), also while a wait is under way.
#pragma once

#include <memory>
#include <string_view>

namespace kelm::os {

class DirWatch {
 public:
  // nullptr when the folder cannot be watched (it does not exist, or the system refuses).
  static std::unique_ptr<DirWatch> open(std::string_view dir);
  virtual ~DirWatch() = default;

  // Returns once a file or folder was created in the folder or renamed into it, or once the watch
  // is cancelled, whichever comes first. False once the watch is lost (the folder was removed or
  // moved away): no change shows after that, and every later wait returns false at once. Not for
  // use on two threads at once.
  virtual bool wait() = 0;

  // Makes the wait under way, and every later one, return at once. Any thread, any number of times.
  virtual void cancel() = 0;
};

}  // namespace kelm::os
