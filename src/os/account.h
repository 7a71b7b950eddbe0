// The account behind a process, as a Windows security identifier in text form ("S-1-5-21-…"),
// which is what icacls grants rights to.
#pragma once

#include <string>

#include "base/result.h"

namespace kelm::os {

// The user of the process that started this one. Windows: the user in the parent process's
// token; a parent that ended (its id taken by a younger process) fails. POSIX: the parent's real
// user id as "S-1-22-1-<uid>", the identifier that Windows file sharing gives a Unix user; under
// pkexec the parent is pkexec, whose real user is the one who asked for elevation.
Result<std::string> parentProcessUserSid();

}  // namespace kelm::os
