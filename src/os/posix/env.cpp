/*
 * Reads, changes and lists the environment of this process, and picks the folder for temporary
 * files. Values are handed out as copies, so a later setEnv does not alter them.
 */
#include "os/env.h"

#include <cerrno>
#include <cstdlib>

#include "os/posix/posix.h"
#include "os/system_temp.h"

extern char** environ;

namespace kelm::os {

std::optional<std::string> getEnv(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  // An unset variable gives nullopt, one set to nothing an empty string.
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

Result<> setEnv(std::string_view name, std::optional<std::string_view> value) {
  const std::string key(name);
  // The 1 replaces an existing value; unsetting an absent variable succeeds.
  const int rc = value ? ::setenv(key.c_str(), std::string(*value).c_str(), 1) : ::unsetenv(key.c_str());
  if (rc != 0) return failErrno("cannot set " + key, errno);
  return {};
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
