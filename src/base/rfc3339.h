// RFC 3339 time stamps: written in UTC with whole seconds and "Z"; read in every form the RFC
// allows (fractional seconds, "Z" or a numeric offset, "T" or "t", "z"). Times are Unix seconds.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kelm {

// "YYYY-MM-DDTHH:MM:SSZ" for the second `unixSeconds`; years 0000 to 9999.
std::string formatRfc3339Utc(std::int64_t unixSeconds);

// The instant, its fraction of a second dropped (rounded towards the past); nullopt for any text
// that is not exactly one RFC 3339 date-time.
std::optional<std::int64_t> parseRfc3339(std::string_view text);

}  // namespace kelm
