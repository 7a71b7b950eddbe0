/*
 * Draws random bytes from the kernel and returns them as hex text.
 */
#include "os/random.h"

#include <sys/random.h>

#include <cerrno>

#include "base/text.h"
#include "os/posix/posix_internal.h"

namespace kelm::os {

Result<std::string> randomHex(std::size_t bytes) {
  std::string buffer(bytes, '\0');
  std::size_t filled = 0;
  while (filled < bytes) {
    // May give fewer bytes than asked for, so each round goes on where the last one stopped.
    const ssize_t got = getrandom(buffer.data() + filled, bytes - filled, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return failErrno("getrandom", errno);
    filled += static_cast<std::size_t>(got);
  }
  return hexLower(buffer);
}

}  // namespace kelm::os
