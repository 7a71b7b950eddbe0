#include "launcher/update/marker.h"

#include "base/path.h"
#include "base/text.h"
#include "os/fs.h"

namespace kelm {

std::string Marker::read() const {
  const auto text = os::readFile(path_, kMarkerMaxBytes);
  return text ? trim(*text) : std::string();
}

bool Marker::present() const { return os::pathExists(path_); }

Result<> Marker::write(std::string_view text) const {
  (void)os::createDirs(parentPath(path_));  // a failure shows in the write
  return os::writeFileAtomic(path_, text);
}

Result<> Marker::remove() const { return os::removeFile(path_); }

}  // namespace kelm
