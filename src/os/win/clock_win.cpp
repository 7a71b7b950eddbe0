/*
 * Splits a time into local or UTC fields, written to the caller's own structure, not a shared one.
 */
#include "os/clock.h"

namespace kelm::os {

std::tm localTime(std::time_t t) {
  std::tm out{};
  localtime_s(&out, &t);
  return out;
}

std::tm utcTime(std::time_t t) {
  std::tm out{};
  gmtime_s(&out, &t);
  return out;
}

}  // namespace kelm::os
