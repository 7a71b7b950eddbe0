#include "uninstall/quiet.h"

#include "base/text.h"

namespace kelm::uninstall {

namespace {

// "/S" and "--S/" both give "S"; an argument of dashes and slashes alone gives an empty view.
std::string_view stripDashesAndSlashes(std::string_view arg) {
  const auto first = arg.find_first_not_of("-/");
  if (first == std::string_view::npos) return {};
  return arg.substr(first, arg.find_last_not_of("-/") - first + 1);
}

}  // namespace

bool quiet(const std::vector<std::string>& args) {
  for (const auto& arg : args) {
    if (equalFold(stripDashesAndSlashes(arg), "S") || equalFold(arg, "/quiet")) return true;
  }
  return false;
}

bool keepData(const std::vector<std::string>& args) {
  for (const auto& arg : args) {
    if (equalFold(stripDashesAndSlashes(arg), "KEEPDATA")) return true;
  }
  return false;
}

}  // namespace kelm::uninstall
