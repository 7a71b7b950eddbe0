/*
 * Converts between Unix seconds and RFC 3339 text by way of a day count and a time of day.
 * Formatting splits the seconds and turns the days into a date with civilFromDays; parsing walks
 * the text once with a shared position, checks each field as it is read, and goes back through
 * daysFromCivil. The two day functions are inverses and share the same March-based year, so their
 * constants must change together.
 */
#include "base/rfc3339.h"

#include <cstdio>

namespace kelm {

namespace {

constexpr std::int64_t kSecondsPerDay = 86400;

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's civil calendar algorithms).
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  // January and February count towards the year before, so a year starts in March and the leap day
  // falls at its end, where it shifts no other month.
  y -= m <= 2;
  // Rounds down to a 400-year era for negative years too: year -1 gives era -1 and year 399 of
  // that era.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  // The fraction yields the days before a month counted from March: 0 for March, 31 for April, 306
  // for January.
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // An era has 146097 days. For 1970-01-01 the era is 4 and the day within it 135080, together
  // 719468, so the result is 0.
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

struct Civil {
  std::int64_t year;
  unsigned month;
  unsigned day;
};

Civil civilFromDays(std::int64_t z) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  // Takes the leap days out before dividing by 365. The last day of an era, 146096, becomes 145999
  // and so year 399; without the final term it would give 400.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  return {static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2), m, d};
}

bool leapYear(std::int64_t y) { return y % 4 == 0 && (y % 100 != 0 || y % 400 == 0); }

unsigned daysInMonth(std::int64_t y, unsigned m) {
  static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && leapYear(y) ? 29 : kDays[m - 1];
}

// Reads exactly `count` decimal digits at text[pos], advancing pos.
std::optional<unsigned> digits(std::string_view text, std::size_t& pos, std::size_t count) {
  // Callers keep pos within the text, so the subtraction cannot wrap. On failure pos stays where
  // it was.
  if (text.size() - pos < count) return std::nullopt;
  unsigned value = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const char c = text[pos + i];
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  pos += count;
  return value;
}

bool expect(std::string_view text, std::size_t& pos, std::string_view oneOf) {
  if (pos >= text.size() || oneOf.find(text[pos]) == std::string_view::npos) return false;
  ++pos;
  return true;
}

}  // namespace

std::string formatRfc3339Utc(std::int64_t unixSeconds) {
  std::int64_t days = unixSeconds / kSecondsPerDay;
  std::int64_t rest = unixSeconds % kSecondsPerDay;
  // Division truncates towards zero, so times before 1970 need a step back: -1 becomes day -1 with
  // 86399 seconds, 1969-12-31T23:59:59Z.
  if (rest < 0) {
    rest += kSecondsPerDay;
    --days;
  }
  const Civil date = civilFromDays(days);
  char out[40];
  std::snprintf(out, sizeof out, "%04lld-%02u-%02uT%02lld:%02lld:%02lldZ", static_cast<long long>(date.year),
                date.month, date.day, static_cast<long long>(rest / 3600), static_cast<long long>(rest / 60 % 60),
                static_cast<long long>(rest % 60));
  return out;
}

std::optional<std::int64_t> parseRfc3339(std::string_view text) {
  std::size_t pos = 0;
  const auto year = digits(text, pos, 4);
  if (!year || !expect(text, pos, "-")) return std::nullopt;
  const auto month = digits(text, pos, 2);
  if (!month || *month < 1 || *month > 12 || !expect(text, pos, "-")) return std::nullopt;
  const auto day = digits(text, pos, 2);
  // The month must have been checked by now, since daysInMonth uses it as an array index.
  if (!day || *day < 1 || *day > daysInMonth(*year, *month) || !expect(text, pos, "Tt")) return std::nullopt;
  const auto hour = digits(text, pos, 2);
  if (!hour || *hour > 23 || !expect(text, pos, ":")) return std::nullopt;
  const auto minute = digits(text, pos, 2);
  if (!minute || *minute > 59 || !expect(text, pos, ":")) return std::nullopt;
  const auto second = digits(text, pos, 2);
  if (!second || *second > 60) return std::nullopt;  // 60: a leap second
  if (pos < text.size() && text[pos] == '.') {
    ++pos;
    const std::size_t first = pos;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') ++pos;
    if (pos == first) return std::nullopt;
  }
  std::int64_t offset = 0;
  if (expect(text, pos, "Zz")) {
    offset = 0;
  } else if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
    const bool west = text[pos] == '-';
    ++pos;
    const auto offHour = digits(text, pos, 2);
    if (!offHour || *offHour > 23 || !expect(text, pos, ":")) return std::nullopt;
    const auto offMinute = digits(text, pos, 2);
    if (!offMinute || *offMinute > 59) return std::nullopt;
    offset = (static_cast<std::int64_t>(*offHour) * 60 + *offMinute) * 60;
    if (west) offset = -offset;
  } else {
    return std::nullopt;
  }
  if (pos != text.size()) return std::nullopt;
  // A leap second needs no case of its own: 23:59:60 adds up to the first second of the next day.
  const std::int64_t local = daysFromCivil(*year, *month, *day) * kSecondsPerDay + *hour * 3600 + *minute * 60 + *second;
  // An offset east of UTC is positive and comes off: 1970-01-01T01:00:00+01:00 is 3600 - 3600 = 0.
  return local - offset;
}

}  // namespace kelm
