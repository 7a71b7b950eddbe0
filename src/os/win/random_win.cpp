/*
 * Draws bytes from the system's preferred random generator and returns them as hex text, or an
 * error carrying the status.
 */
#include "os/random.h"

#include <vector>

#include "base/text.h"
#include "os/win/windows_internal.h"
// bcrypt.h needs the types of windows.h.
#include <bcrypt.h>

namespace kelm::os {

Result<std::string> randomHex(std::size_t bytes) {
  std::vector<unsigned char> buffer(bytes);
  const NTSTATUS status =
      BCryptGenRandom(nullptr, buffer.data(), static_cast<ULONG>(buffer.size()), BCRYPT_USE_SYSTEM_PREFERRED_RNG);
  // Error statuses have the top bit set, so they are negative here; the cast prints 0xC000000D as
  // 3221225485.
  if (status < 0) return fail("BCryptGenRandom: status " + std::to_string(static_cast<unsigned long>(status)));
  return hexLower(std::string_view(reinterpret_cast<const char*>(buffer.data()), buffer.size()));
}

}  // namespace kelm::os
