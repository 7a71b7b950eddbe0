// Reading JSON values of outside documents (the bridge's requests, the update manifest, the pick
// file) into our own types.
#pragma once

#include <expected>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace kelm {

// The elements of a JSON array as strings, null standing for the empty string. On the first
// element that is neither, that element (pointing into `array`) for the caller's message.
// `Json` is nlohmann::json or nlohmann::ordered_json; `array` must be an array.
template <class Json>
std::expected<std::vector<std::string>, const Json*> stringList(const Json& array) {
  std::vector<std::string> strings;
  for (const Json& element : array) {
    if (element.is_null()) {
      strings.emplace_back();
    } else if (element.is_string()) {
      strings.push_back(element.template get<std::string>());
    } else {
      return std::unexpected(&element);
    }
  }
  return strings;
}

}  // namespace kelm
