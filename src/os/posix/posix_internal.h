// Helpers at the POSIX boundary.
#pragma once

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace kelm::os {

// A failure from an errno value: "<what>: <the C library's text>"; of kind notFound for ENOENT,
// else io.
[[nodiscard]] inline std::unexpected<Error> failErrno(std::string_view what, int code) {
  return fail(code == ENOENT ? ErrorKind::notFound : ErrorKind::io, std::string(what) + ": " + std::strerror(code));
}

// Opens (creating if absent, close-on-exec) for appending: every write goes to the end of the file,
// whoever else appends.
Result<int> openForAppend(std::string_view path);

// The names in an open folder (without "." and ".."), sorted by their bytes; `folder` stays open.
Result<std::vector<std::string>> listOpenFolder(int folder, const std::string& path);

}  // namespace kelm::os
