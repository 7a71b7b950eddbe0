#include "os/private_dir.h"

#include <cerrno>
#include <cstring>
#include <string>

#include <sys/stat.h>

namespace kelm::os {

Result<> createAdminOnlyDir(std::string_view path) {
  const std::string p(path);
  if (::mkdir(p.c_str(), 0700) != 0) return fail(p + ": " + std::strerror(errno));
  return {};
}

}  // namespace kelm::os
