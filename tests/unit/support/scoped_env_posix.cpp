/*
 * Reads and writes the process environment, keeping an unset variable (nullopt) distinct from one
 * set to an empty string.
 */
#include <cstdlib>

#include "support/scoped_env.h"

namespace kelm::test {

void setEnvVar(const std::string& name, const std::optional<std::string>& value) {
  if (value) {
    setenv(name.c_str(), value->c_str(), 1);
  } else {
    unsetenv(name.c_str());
  }
}

std::optional<std::string> getEnvVar(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  if (value == nullptr) return std::nullopt;
  // Copied at once, since a later setenv may invalidate the pointer.
  return std::string(value);
}

}  // namespace kelm::test
