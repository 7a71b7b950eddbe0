// Symbolic links for the tests of what os/ does with links in a tree. POSIX makes them itself; under
// Wine, whose CreateSymbolicLinkW does nothing, the host's ln makes them, and Wine shows them as
// reparse points, as Windows shows a junction or a symbolic link.
#pragma once

#include <string>

namespace kelm::test {

// A link at `link` (whose folder exists) to `target`, which need not exist. A failure fails the test.
void makeLink(const std::string& target, const std::string& link);

}  // namespace kelm::test
