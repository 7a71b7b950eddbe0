/*
 * Makes the link with symlink(), which fails if something already stands at the link's path.
 */
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/links.h"

namespace kelm::test {

void makeLink(const std::string& target, const std::string& link) {
  ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0) << link;
}

}  // namespace kelm::test
