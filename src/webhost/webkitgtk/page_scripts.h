// The scripts a WebKitGTK window puts into its documents and the one channel they answer on.
//
// The page functions (bridge.js, without the secret) go into the page's own world; the relay
// (relay.js) that holds the window's secret and the document's key goes into a world of its own, the
// only world that has the host's channel. Both go into top documents of the window's origin only
// (an empty origin: every top document). Each new top-level document of the origin gets a key of its
// own: renew() installs a fresh key for the document that is about to be made, committed() forgets
// the keys of the documents before it, and accepts() tells whether a message carries a key of the
// current document. Window thread only.
#pragma once

#include <webkit2/webkit2.h>

#include <string>
#include <string_view>
#include <vector>

namespace kelm::webhost {

class PageScripts {
 public:
  // Registers the channel (named kChannelName) on `content` in the relay's world; `content` must
  // outlive this object.
  PageScripts(WebKitUserContentManager* content, std::string origin);

  // Adds a page function; its calls are sent with `secret` (the last one given counts).
  void add(std::string_view name, std::string_view secret);
  // A fresh key for the next document of the origin; the earlier keys stay good until committed().
  void renew();
  // A top-level document was made: only the newest key stays good.
  void committed();
  bool accepts(std::string_view key) const;

 private:
  void install();

  WebKitUserContentManager* content_;
  std::string origin_;
  std::string secret_;
  std::vector<std::string> names_;
  std::vector<std::string> keys_;
};

}  // namespace kelm::webhost
