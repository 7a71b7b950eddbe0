// Calendar time of the system, thread-safe.
#pragma once

#include <ctime>

namespace kelm::os {

std::tm localTime(std::time_t t);
std::tm utcTime(std::time_t t);

}  // namespace kelm::os
