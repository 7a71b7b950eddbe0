/*
 * Compares a target's origin with the window's and, if they differ, picks by scheme between the
 * default browser and nothing.
 */
#include "webhost/navigation.h"

#include "base/text.h"
#include "os/browser.h"
#include "webhost/origin.h"

namespace kelm::webhost {

Navigation navigationRule(std::string_view uri, std::string_view origin) {
  if (origin.empty() || originOf(uri) == origin) return Navigation::stay;
  // Without a colon this takes the whole text, so a bare "http" would pass as a scheme but for the
  // npos test below.
  const std::string scheme = toLower(uri.substr(0, uri.find(':')));
  if (uri.find(':') != std::string_view::npos && (scheme == "http" || scheme == "https" || scheme == "mailto")) {
    return Navigation::openOutside;
  }
  return Navigation::drop;
}

bool leaveWindowFor(std::string_view uri, std::string_view origin) {
  switch (navigationRule(uri, origin)) {
    case Navigation::stay:
      return false;
    case Navigation::openOutside:
      (void)os::openInBrowser(uri);  // without a browser the link goes nowhere; the page stays as it was
      return true;
    case Navigation::drop:
      return true;
  }
  return true;
}

}  // namespace kelm::webhost
