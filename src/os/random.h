// Secrets from the system's cryptographic random source (BCryptGenRandom on Windows, getrandom on
// POSIX). Any thread.
#pragma once

#include <cstddef>
#include <string>

#include "base/result.h"

namespace kelm::os {

// `bytes` random bytes written as lower-case hex (twice as many characters); the system's error
// when its source fails.
Result<std::string> randomHex(std::size_t bytes);

}  // namespace kelm::os
