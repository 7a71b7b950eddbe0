#include "os/registry.h"

#include <string>

namespace kelm::os {

bool canOpenKeyForWriting(RegistryRoot, std::string_view) { return false; }

Result<std::string> readRegistryString(RegistryRoot, std::string_view subkey, std::string_view) {
  return fail(ErrorKind::notFound, "no registry on this system: " + std::string(subkey));
}

Result<> deleteRegistryKey(RegistryRoot, std::string_view subkey) {
  return fail("no registry on this system: " + std::string(subkey));
}

}  // namespace kelm::os
