/*
 * Fills placeholders in one pass from left to right. Inserted values are not scanned again, so a
 * "%" in them stays literal; unknown verbs and a final "%" are copied.
 */
#include "base/strformat.h"

namespace kelm {

std::string formatWith(std::string_view format, const std::vector<std::string>& values) {
  std::string out;
  std::size_t next = 0;
  for (std::size_t i = 0; i < format.size(); ++i) {
    const char c = format[i];
    if (c != '%' || i + 1 >= format.size()) {
      out += c;
      continue;
    }
    const char verb = format[i + 1];
    if (verb == '%') {
      out += '%';
      ++i;
    } else if ((verb == 'v' || verb == 'd' || verb == 's') && next < values.size()) {
      out += values[next++];
      ++i;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace kelm
