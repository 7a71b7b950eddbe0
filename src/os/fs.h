// File-system primitives on UTF-8 paths. Folders are created with all missing parents (0755 on
// POSIX); files are created or truncated as ordinary writable files (0666 before the umask).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.h"

namespace kelm::os {

// The one place where a UTF-8 path becomes a std::filesystem::path.
std::filesystem::path fsPath(std::string_view utf8);
// And back: the path's text as UTF-8.
std::string utf8Path(const std::filesystem::path& path);

// Any directory entry of that name (file, folder, link).
bool pathExists(std::string_view path);
// An existing folder, links followed; false for a file, a missing path or one that cannot be examined.
bool isDirectory(std::string_view path);
bool isRegularFile(std::string_view path);

Result<> createDirs(std::string_view path);
Result<std::string> readFile(std::string_view path);
Result<> writeFile(std::string_view path, std::string_view bytes);
// Opens for appending (creating if absent), writes the bytes with one write, closes.
Result<> appendFile(std::string_view path, std::string_view bytes);
Result<> removeFile(std::string_view path);
// Removes the tree; a missing path is no failure.
Result<> removeAll(std::string_view path);
Result<> renamePath(std::string_view from, std::string_view to);

}  // namespace kelm::os
