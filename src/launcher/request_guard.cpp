#include "launcher/request_guard.h"

#include <string_view>

#include "launcher/layout.h"
#include "os/fs.h"

namespace kelm::embedded {
// The bytes of request_guard.php, compiled into the program.
std::string_view requestGuard();
}  // namespace kelm::embedded

namespace kelm {

Result<> writeRequestGuard(const Layout& layout) {
  (void)os::removeAll(layout.windowStarts);  // the tokens of an earlier start
  if (auto created = os::createDirs(layout.windowStarts); !created) return created;
  return os::writeFileAtomic(layout.requestGuard, embedded::requestGuard());
}

}  // namespace kelm
