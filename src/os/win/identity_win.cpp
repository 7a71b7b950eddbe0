#include "os/identity_system.h"

#include "os/win/windows_internal.h"

// Needs the declarations of <windows.h> before it.
#include <shobjidl.h>

namespace kelm::os {

// The returned status is of no use: without the ID the taskbar groups by the executable's path.
void applySystemAppID(std::string_view id) { (void)::SetCurrentProcessExplicitAppUserModelID(win::wide(id).c_str()); }

}  // namespace kelm::os
