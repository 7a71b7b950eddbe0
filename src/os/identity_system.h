// The platform's half of setAppID: hands the ID to the system where it has a place for it.
#pragma once

#include <string_view>

namespace kelm::os {

void applySystemAppID(std::string_view id);

}  // namespace kelm::os
