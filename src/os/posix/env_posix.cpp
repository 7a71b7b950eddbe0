/*
 * Gives copies of this process's environment, the folder for temporary files and a name for the
 * effective user.
 */
#include "os/env.h"

#include <pwd.h>
#include <unistd.h>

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
  // The array ends with a null pointer; entries have the form NAME=value.
  for (char** entry = environ; *entry != nullptr; ++entry) entries.emplace_back(*entry);
  return entries;
}

std::string systemTempDir() {
  const std::string dir = envOr("TMPDIR");
  return dir.empty() ? "/tmp" : dir;
}

std::string userName() {
  const uid_t uid = ::geteuid();
  std::string buffer(16384, '\0');
  passwd entry{};
  passwd* found = nullptr;
  // An unknown user is no error to getpwuid_r: it returns 0 and leaves `found` null. The name lies
  // in `buffer`, so it is copied out on return.
  if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      found->pw_name != nullptr && found->pw_name[0] != '\0')
    return found->pw_name;
  return std::to_string(uid);
}

}  // namespace kelm::os
