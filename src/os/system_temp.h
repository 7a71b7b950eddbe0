// The temporary folder exactly as the system reports it, before tempDir cleans it.
#pragma once

#include <string>

namespace kelm::os {

std::string systemTempDir();

}  // namespace kelm::os
