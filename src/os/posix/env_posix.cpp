#include "os/env.h"

#include <cstdlib>

#include "os/system_temp.h"

extern char** environ;

namespace kelm::os {

std::optional<std::string> getEnv(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

std::vector<std::string> environment() {
  std::vector<std::string> entries;
  for (char** entry = environ; *entry != nullptr; ++entry) entries.emplace_back(*entry);
  return entries;
}

std::string systemTempDir() {
  const std::string dir = envOr("TMPDIR");
  return dir.empty() ? "/tmp" : dir;
}

}  // namespace kelm::os
