/*
 * Finds the installed version and turns version texts into three numbers that can be ordered. Text
 * is trimmed and split at its dots, each piece becomes a signed integer, and the triples are
 * compared from the first field on. Malformed text yields zeros rather than an error, so callers
 * get no sign of it.
 */
#include "launcher/update/version.h"

#include <limits>

#include "base/path.h"
#include "base/text.h"
#include "base/version.h"
#include "os/fs.h"

namespace kelm {

namespace {

// An optional sign and at least one decimal digit, nothing else; saturates at the 64-bit limits.
std::int64_t parseField(std::string_view field) {
  bool negative = false;
  if (!field.empty() && (field.front() == '+' || field.front() == '-')) {
    negative = field.front() == '-';
    field.remove_prefix(1);
  }
  if (field.empty()) return 0;
  constexpr std::uint64_t kMaxMagnitude = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + 1;
  std::uint64_t magnitude = 0;
  bool saturated = false;
  for (const char c : field) {
    // One stray character zeroes the whole field: "1.4.2-rc1" reads as 1.4.0.
    if (c < '0' || c > '9') return 0;
    if (!saturated) {
      magnitude = magnitude * 10 + static_cast<std::uint64_t>(c - '0');
      saturated = magnitude > kMaxMagnitude;
    }
  }
  if (negative) {
    // The lowest value is returned directly because negating it as a signed number would overflow.
    return saturated || magnitude == kMaxMagnitude ? std::numeric_limits<std::int64_t>::min()
                                                   : -static_cast<std::int64_t>(magnitude);
  }
  return saturated || magnitude == kMaxMagnitude ? std::numeric_limits<std::int64_t>::max()
                                                 : static_cast<std::int64_t>(magnitude);
}

}  // namespace

std::string localVersion(std::string_view appDir) {
  const auto text = os::readFile(joinPath(appDir, kVersionFileName));
  if (text) {
    std::string trimmed = trim(*text);
    if (!trimmed.empty()) return trimmed;
  }
  return std::string(version);
}

VersionTriple parseVer(std::string_view text) {
  // The views below point into this string, so it must outlive the loop.
  const std::string trimmed = trim(text);
  VersionTriple triple{0, 0, 0};
  std::string_view rest = trimmed;
  for (std::size_t field = 0; field < triple.size(); ++field) {
    const std::size_t dot = rest.find('.');
    triple[field] = parseField(rest.substr(0, dot));
    if (dot == std::string_view::npos) break;
    rest.remove_prefix(dot + 1);
  }
  return triple;
}

// Fields compare as numbers, not text: 1.9.0 is older than 1.10.0.
bool versionLess(std::string_view a, std::string_view b) { return parseVer(a) < parseVer(b); }

}  // namespace kelm
