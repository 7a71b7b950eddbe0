#include "os/system_info.h"

#include <sys/utsname.h>

namespace kelm::os {

std::string systemVersion() {
  struct utsname name {};
  if (::uname(&name) != 0) return {};
  return std::string(name.sysname) + " " + name.release + " " + name.machine;
}

std::string webviewRuntimeVersion() { return {}; }

}  // namespace kelm::os
