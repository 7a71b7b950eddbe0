#include "webhost/navigation.h"

#include "base/text.h"
#include "webhost/origin.h"

namespace kelm::webhost {

Navigation navigationRule(std::string_view uri, std::string_view origin) {
  if (origin.empty() || originOf(uri) == origin) return Navigation::stay;
  const std::string scheme = toLower(uri.substr(0, uri.find(':')));
  if (uri.find(':') != std::string_view::npos && (scheme == "http" || scheme == "https" || scheme == "mailto")) {
    return Navigation::openOutside;
  }
  return Navigation::drop;
}

}  // namespace kelm::webhost
