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

// The folder of this account alone, in a folder other accounts share (the system's temporary
// folder). Created with its parents when missing, with rights for the user only (POSIX: mode
// 0700; Windows: a protected access list with full control for the user and SYSTEM). An existing
// entry is taken only when it is a folder, not a link, that this user owns and no other account may
// change (POSIX: not writable by group or others); otherwise fails, and nothing of it is used.
Result<> claimUserDir(std::string_view path);

}  // namespace kelm::os
