/*
 * Finds the real user id of the parent process in its /proc status file and returns it as
 * S-1-22-1-<uid>.
 */
#include "os/account.h"

#include <unistd.h>

#include <sstream>
#include <string>

#include "os/fs.h"

namespace kelm::os {

Result<std::string> parentProcessUserSid() {
  const std::string statusPath = "/proc/" + std::to_string(::getppid()) + "/status";
  const auto status = readFile(statusPath);
  if (!status) return std::unexpected(status.error());
  std::istringstream lines(*status);
  for (std::string line; std::getline(lines, line);) {
    if (!line.starts_with("Uid:")) continue;
    std::istringstream fields(line.substr(4));
    long long realUid = -1;
    // The first number is the real id: "Uid: 1000 1001 ..." gives S-1-22-1-1000.
    if (fields >> realUid && realUid >= 0) return "S-1-22-1-" + std::to_string(realUid);
  }
  return fail(statusPath + ": no user id");
}

}  // namespace kelm::os
