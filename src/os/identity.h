// The identity under which the desktop groups the windows of this process. Windows: the explicit
// application user model ID of the process (SetCurrentProcessExplicitAppUserModelID), which the
// taskbar uses. POSIX: the ID is only recorded; the window host reads it back and gives it to its
// windows as their class name (WM_CLASS), which is what Linux desktops group by.
#pragma once

#include <string>
#include <string_view>

namespace kelm::os {

// Call once at start, before any window exists; a failure is ignored (the process simply keeps the
// identity the system derives for it). Main thread only.
void setAppID(std::string_view id);

// The ID given to setAppID, "" before it was called.
const std::string& appID();

}  // namespace kelm::os
