// Copying one version's application folder over the installed one, as an update and an undo do.
#pragma once

#include <set>
#include <string>
#include <string_view>

#include "base/result.h"

namespace kelm {

// Copies the tree under source into destination: names in lexical order, each folder before its
// contents; a top-level entry whose lower-cased name is in `skip` is left out with all below it;
// links are neither followed nor copied; nothing in the destination is deleted. Stops at the first
// failure, which it returns.
Result<> copyTreeSkip(std::string_view source, std::string_view destination, const std::set<std::string>& skip);

// The application under `source` over the app folder `appDir`: every entry but the top-level
// "data" (in any case, left as it is) and "VERSION"; then, with `prune`, what appDir holds and
// source lacks removed (links as names, data aside); "VERSION" last, so that a copy cut short never
// names a version whose files the folder does not hold. Fails with "αντιγραφή αρχείων:\n"
// and the failing step's text; what was copied before stays.
Result<> copyAppOver(std::string_view source, std::string_view appDir, bool prune);

}  // namespace kelm
