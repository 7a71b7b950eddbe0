// libFuzzer target for the swap lock's text: the first 8 bytes choose the present moment (within
// the years 0000 to 9999, the times the lock can be written for), the rest is the lock file. A text
// that names no time is never a recent try; one that does counts as recent from any moment before it
// up to 119 s after it, and not from 120 s on; a named time written back reads as the same second.
#include <cstdint>
#include <cstring>

#include "base/rfc3339.h"
#include "base/text.h"
#include "fuzz_support.h"
#include "launcher/update/swap.h"

using kelm::fuzz::require;

namespace {

constexpr std::int64_t kFirst = -62167219200;  // 0000-01-01T00:00:00Z
constexpr std::int64_t kLast = 253402300799;   // 9999-12-31T23:59:59Z

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::uint64_t raw = 0;
  const std::size_t head = size < sizeof raw ? size : sizeof raw;
  std::memcpy(&raw, data, head);
  const std::int64_t now = kFirst + static_cast<std::int64_t>(raw % static_cast<std::uint64_t>(kLast - kFirst + 1));
  const std::string_view lock = kelm::fuzz::bytesOf(data + head, size - head);

  require(kelm::recentSwapTry(kelm::formatRfc3339Utc(now), now), "the lock just written is a recent try");

  const auto tried = kelm::parseRfc3339(kelm::trim(lock));
  if (!tried) {
    require(!kelm::recentSwapTry(lock, now), "a text that names no time is no recent try", lock);
    return 0;
  }
  const std::int64_t span = kelm::kSwapRetrySpan.count();
  require(kelm::recentSwapTry(lock, *tried), "recent at the moment of the try", lock);
  require(kelm::recentSwapTry(lock, *tried - 86400), "a try in the future counts as recent", lock);
  require(kelm::recentSwapTry(lock, *tried + span - 1), "recent up to the end of the span", lock);
  require(!kelm::recentSwapTry(lock, *tried + span), "not recent once the span has passed", lock);
  if (*tried >= kFirst && *tried <= kLast) {
    require(kelm::parseRfc3339(kelm::formatRfc3339Utc(*tried)) == tried, "a time written back reads the same", lock);
  }
  return 0;
}
