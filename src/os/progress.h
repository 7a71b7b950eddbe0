// A small window that shows how far one long transfer has come: a caption, a text of a few lines
// and a bar (a percentage when the size is known, a moving bar when not). It offers no way to
// close it: it stays until its owner destroys it, and is gone when the destructor returns.
// Windows: a dialog-class window with the common-controls progress bar, running on a thread of its
// own and fed through its message queue. POSIX: `zenity --progress --no-cancel` fed on its
// standard input.
#pragma once

#include <memory>
#include <string_view>

namespace kelm::os {

class ProgressWindow {
 public:
  // nullptr when the window cannot be shown; the transfer goes on without it.
  static std::unique_ptr<ProgressWindow> open(std::string_view caption, std::string_view text, bool sized);
  virtual ~ProgressWindow() = default;

  // The bar to `percent` (0 to 100; not used when not sized) and the text. Returns at once, never
  // waiting for the window; a window that has gone away is not an error.
  virtual void update(int percent, std::string_view text) = 0;
};

}  // namespace kelm::os
