// The process environment and the user's folders as the system reports them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelm::os {

// The variable's value; nullopt when it is not set. Names are compared as the system does
// (without regard to case on Windows).
std::optional<std::string> getEnv(std::string_view name);

// The value, or "" when unset.
std::string envOr(std::string_view name);

// The whole environment as "NAME=value" entries in the order the system keeps them.
std::vector<std::string> environment();

// The user's temporary folder as the system reports it (GetTempPathW; TMPDIR or /tmp), cleaned,
// without a trailing separator.
std::string tempDir();

// The name of the account this process runs as, for a folder name (Windows: GetUserNameW; POSIX:
// the login name of the effective user, else its number); "" when the system cannot tell.
std::string userName();

}  // namespace kelm::os
