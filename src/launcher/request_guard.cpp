#include "launcher/request_guard.h"

#include <string_view>

#include "base/path.h"
#include "launcher/layout.h"
#include "os/fs.h"

namespace kelm::embedded {
// The bytes of request_guard.php, compiled into the program.
std::string_view requestGuard();
}  // namespace kelm::embedded

namespace kelm {

Result<> writeRequestGuard(const Layout& layout) {
  if (auto created = os::createDirs(parentPath(layout.requestGuard)); !created) return created;
  (void)os::removeAll(layout.windowStartUsed);  // the token of an earlier start
  return os::writeFileAtomic(layout.requestGuard, embedded::requestGuard());
}

}  // namespace kelm
