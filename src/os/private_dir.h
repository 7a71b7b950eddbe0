// Folders that only administrators can change: where an elevated run keeps what it has verified,
// so that nothing the user can write reaches the install folder after the check.
#pragma once

#include <string>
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

// Writes a script that another process is to run into a folder of its own, made for it in the
// system's temporary folder: the folder's name is the script's without its extension, a hyphen
// and 16 random hex digits; the folder is created exclusively (an entry of that name, however it
// came there, fails the call and is never used or written through), with rights for this account
// alone (POSIX: mode 0700; Windows: a protected access list with full control for the user and
// SYSTEM, or for Administrators and SYSTEM only when this process runs elevated or as SYSTEM), and
// the script is created new in it. Returns the script's path; the script is to remove its folder
// when it is done. A failure removes what was made.
Result<std::string> writeRunScript(std::string_view name, std::string_view script);

// The platform's half of writeRunScript: the folder, created exclusively with those rights.
Result<> createRunScriptDir(std::string_view path);

}  // namespace kelm::os
