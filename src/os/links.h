// Finding links in a tree: symbolic links, junctions and other reparse points on Windows, symbolic
// links on POSIX. None is followed while looking.
#pragma once

#include <string_view>

#include "base/result.h"

namespace kelm::os {

// Whether the path itself, or any entry below it, is a link. Fails when an entry cannot be
// examined or a folder cannot be listed, with the system's text.
Result<bool> treeHasLink(std::string_view path);

}  // namespace kelm::os
