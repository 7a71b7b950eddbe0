// The user's default browser. Windows: ShellExecuteW with the verb "open"; POSIX: xdg-open, found
// by name through the search path like every outside program.
#pragma once

#include <string_view>

#include "base/result.h"

namespace kelm::os {

// Hands the address to the default browser (or mail program) and returns without waiting for it.
Result<> openInBrowser(std::string_view address);

}  // namespace kelm::os
