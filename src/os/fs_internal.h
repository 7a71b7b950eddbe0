// The single-entry steps that each platform half gives the tree operations of fs.cpp.
#pragma once

#include <string_view>

#include "base/result.h"

namespace kelm::os {

// Creates one folder whose parent exists; an existing folder is no failure.
Result<> makeFolder(std::string_view path);

}  // namespace kelm::os
