// Folders that only administrators can change: where an elevated run keeps what it has verified,
// so that nothing the user can write reaches the install folder after the check.
#pragma once

#include <string_view>

#include "base/result.h"

namespace kelm::os {

// Creates the folder (its parent must exist; an existing entry of that name fails). Windows: with
// a protected access list that gives full control to Administrators and SYSTEM only, inherited by
// everything created in it. POSIX: mode 0700, owned by the effective user.
Result<> createAdminOnlyDir(std::string_view path);

}  // namespace kelm::os
