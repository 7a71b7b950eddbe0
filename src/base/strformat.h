// printf-style messages with the placeholders of our log lines: %v (a value's default text, an
// Error's message), %d (a decimal integer) and %s (a text); "%%" is a percent sign. Placeholders
// take the values in order; a missing value leaves the placeholder as it stands.
#pragma once

#include <concepts>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace kelm {

inline std::string toText(std::string_view s) { return std::string(s); }
inline std::string toText(const std::string& s) { return s; }
inline std::string toText(const char* s) { return s; }
inline std::string toText(const Error& e) { return e.message; }
inline std::string toText(char c) { return std::string(1, c); }
inline std::string toText(bool b) { return b ? "true" : "false"; }
template <std::integral T>
std::string toText(T n) {
  return std::to_string(n);
}

std::string formatWith(std::string_view format, const std::vector<std::string>& values);

template <class... Values>
std::string strformat(std::string_view format, const Values&... values) {
  return formatWith(format, {toText(values)...});
}

// The failure `cause` worded by a format whose placeholder takes cause's text; of cause's kind.
[[nodiscard]] inline std::unexpected<Error> failText(std::string_view format, const Error& cause) {
  return failAs(cause, strformat(format, cause));
}

}  // namespace kelm
