#include "os/env.h"

#include "os/fs.h"
#include "os/system_temp.h"

namespace kelm::os {

std::string envOr(std::string_view name) { return getEnv(name).value_or(""); }

std::string tempDir() {
  std::string dir = utf8Path(fsPath(systemTempDir()).lexically_normal());
  // lexically_normal keeps a trailing separator (an empty last element); a root keeps its own.
  while (dir.size() > 1 && (dir.back() == '/' || dir.back() == '\\') && dir[dir.size() - 2] != ':') dir.pop_back();
  return dir;
}

}  // namespace kelm::os
