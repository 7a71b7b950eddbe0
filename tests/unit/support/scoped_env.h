// Sets or unsets environment variables for one test and restores them afterwards.
#pragma once

#include <map>
#include <optional>
#include <string>

namespace kelm::test {

void setEnvVar(const std::string& name, const std::optional<std::string>& value);
std::optional<std::string> getEnvVar(const std::string& name);

class ScopedEnv {
 public:
  ScopedEnv() = default;
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;
  ~ScopedEnv() {
    for (const auto& [name, value] : saved_) setEnvVar(name, value);
  }
  void set(const std::string& name, const std::optional<std::string>& value) {
    saved_.try_emplace(name, getEnvVar(name));
    setEnvVar(name, value);
  }
  // The temporary folder of both platforms: TMPDIR (POSIX), TMP and TEMP (GetTempPathW).
  void setTempFolder(const std::string& folder) {
    for (const char* name : {"TMPDIR", "TMP", "TEMP"}) set(name, folder);
  }

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

}  // namespace kelm::test
