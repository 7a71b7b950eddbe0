// The rules a WebView2 window's web view keeps, set once on the window thread when the web view is
// there: it shows one origin only, never makes a second web view, and saves nothing.
#pragma once

#include <string>

#include "webhost/webview2/webview2_abi.h"

namespace kelm::webhost::wv2 {

// A top-level navigation elsewhere than `origin` is cancelled and a new-window request never makes a
// second web view; both hand the address on as leaveWindowFor says, and a new-window request for the
// origin is shown in the window (an empty origin: every address is shown). Frames are not held (their
// navigations come through another event). Every download is cancelled before it starts, with no
// download UI. False when a rule cannot be set, also when the runtime has no download event: a window
// that could save files is not shown.
bool keepWindowRules(ICoreWebView2* webview, const std::string& origin);

}  // namespace kelm::webhost::wv2
