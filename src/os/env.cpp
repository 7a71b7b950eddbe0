/*
 * Turns an unset variable into empty text and cleans the system's temporary folder path.
 */
#include "os/env.h"

#include "base/path.h"
#include "os/system_temp.h"

namespace kelm::os {

std::string envOr(std::string_view name) { return getEnv(name).value_or(""); }

std::string tempDir() { return cleanPath(systemTempDir()); }

}  // namespace kelm::os
