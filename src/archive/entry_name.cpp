/*
 * Splits an entry name at both slash characters and tests the elements from left to right,
 * stopping at the first that Windows would read otherwise. Nothing is rewritten: the caller gets
 * only a yes or no.
 */
#include "archive/entry_name.h"

#include <array>
#include <string>

#include "base/text.h"

namespace kelm {

namespace {

// Device names in lower case; the digits include the superscripts ¹ ² ³, which Windows also counts.
bool isDeviceName(std::string_view stem) {
  static constexpr std::array<std::string_view, 6> kPlain = {"con", "prn", "aux", "nul", "conin$", "conout$"};
  const std::string lower = toLower(stem);
  for (std::string_view name : kPlain)
    if (lower == name) return true;
  if (lower.size() < 4 || (!lower.starts_with("com") && !lower.starts_with("lpt"))) return false;
  // A superscript digit is two bytes in UTF-8, so a longer suffix is compared whole: "com10"
  // leaves "10", which matches nothing, and stays an ordinary name.
  const std::string_view digit = std::string_view(lower).substr(3);
  if (digit.size() == 1) return digit[0] >= '1' && digit[0] <= '9';
  return digit == "\xC2\xB9" || digit == "\xC2\xB2" || digit == "\xC2\xB3";
}

bool reinterpretedElement(std::string_view element) {
  if (element.empty() || element == "." || element == "..") return false;
  // The length 2 is needed: without it the view would end before the NUL and search for ":" alone.
  if (element.find_first_of(std::string_view(":\0", 2)) != std::string_view::npos) return true;
  if (element.back() == '.' || element.back() == ' ') return true;
  std::string_view stem = element.substr(0, element.find('.'));
  while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
  return isDeviceName(stem);
}

}  // namespace

bool reinterpretedByWindows(std::string_view entryName) {
  std::size_t start = 0;
  // With "<=", a name ending in a slash yields one last empty element, which passes.
  while (start <= entryName.size()) {
    const std::size_t end = entryName.find_first_of("/\\", start);
    const std::size_t stop = end == std::string_view::npos ? entryName.size() : end;
    if (reinterpretedElement(entryName.substr(start, stop - start))) return true;
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return false;
}

}  // namespace kelm
