// Writing the install folder, as the run that installs an update or puts the kept version back
// does: whether this run may write there, and copying a tree into it. Installing and keeping both
// stand on these, so neither needs the other's header for them.
#pragma once

#include <set>
#include <string>
#include <string_view>

#include "base/result.h"
#include "launcher/layout.h"

namespace kelm {

// Copies the tree under source into destination: names in lexical order, each folder before its
// contents; a top-level entry whose lower-cased name is in `skip` is left out with all below it;
// links are neither followed nor copied; nothing in the destination is deleted. Stops at the first
// failure, which it returns.
Result<> copyTreeSkip(std::string_view source, std::string_view destination, const std::set<std::string>& skip);

// Whether the current user can create a file in the folder (created first with its parents).
bool dirWritable(std::string_view folder);

// Whether this run may change the install folder: it can write there and into the app folder.
bool installFolderWritable(const Layout& layout);

}  // namespace kelm
