// Versions: the installed application's (app\VERSION) and their comparison as three signed 64-bit
// fields major.minor.patch.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace kelm {

using VersionTriple = std::array<std::int64_t, 3>;

// The app folder's file that names the version it holds.
inline constexpr std::string_view kVersionFileName = "VERSION";

// app\VERSION trimmed, or the built-in version when it cannot be read or is blank.
std::string localVersion(std::string_view appDir);

// The first three dot-separated fields as signed decimal integers: a field that is not a number
// counts as 0, one beyond the 64-bit range as the nearest limit; missing fields are 0.
VersionTriple parseVer(std::string_view text);

// True when a is older than b.
bool versionLess(std::string_view a, std::string_view b);

}  // namespace kelm
