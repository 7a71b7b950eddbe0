#include "webhost/navigation.h"

#include "base/text.h"
#include "os/browser.h"
#include "webhost/origin.h"

namespace kelm::webhost {
namespace {

// What a log line tells of an address: its origin, or its scheme when it has none (mailto:); the rest
// of an address may carry what a customer typed.
std::string placeOf(std::string_view uri) {
  const std::string origin = originOf(uri);
  return origin != "null" ? origin : toLower(uri.substr(0, uri.find(':') + 1));
}

}  // namespace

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

bool leaveWindowFor(std::string_view uri, const Confinement& window) {
  switch (navigationRule(uri, window.origin)) {
    case Navigation::stay:
      return false;
    case Navigation::openOutside:
      if (window.linksOutside) {
        (void)os::openInBrowser(uri);  // without a browser the link goes nowhere; the page stays as it was
      } else if (window.log) {
        window.log("window: a link to " + placeOf(uri) + " held: this window opens no other site");
      }
      return true;
    case Navigation::drop:
      return true;
  }
  return true;
}

}  // namespace kelm::webhost
