/*
 * Breaks times down through the reentrant C calls, without their shared buffer.
 */
#include "os/clock.h"

namespace kelm::os {

std::tm localTime(std::time_t t) {
  std::tm out{};
  localtime_r(&t, &out);
  return out;
}

std::tm utcTime(std::time_t t) {
  std::tm out{};
  gmtime_r(&t, &out);
  return out;
}

}  // namespace kelm::os
