/*
 * Copies trees with chosen names left out, and learns whether a folder can be written by creating
 * a probe file there and removing it.
 */
#include "launcher/update/install_folder.h"

#include "base/path.h"
#include "base/product.h"
#include "base/text.h"
#include "os/fs.h"

namespace kelm {

Result<> copyTreeSkip(std::string_view source, std::string_view destination, const std::set<std::string>& skip) {
  // Only the name is lowered, so `skip` must hold lower-case entries.
  return os::copyTree(source, destination, [&skip](const std::string& name) { return !skip.contains(toLower(name)); });
}

bool dirWritable(std::string_view folder) {
  if (!os::createDirs(folder)) return false;
  const std::string probe = joinPath(folder, kWriteProbeName);
  if (!os::writeFile(probe, "1")) return false;
  (void)os::removeFile(probe);
  return true;
}

bool installFolderWritable(const Layout& layout) {
  return dirWritable(layout.installDir) && dirWritable(layout.appDir);
}

}  // namespace kelm
