// The rules a WebView2 window's web view keeps, set once on the window thread when the web view is
// there: it shows one origin only, never makes a second web view, and saves nothing.
#pragma once

#include <functional>
#include <string_view>

#include "webhost/navigation.h"
#include "webhost/webview2/webview2_abi.h"

namespace kelm::webhost::wv2 {

// A top-level navigation elsewhere than `origin` is cancelled and a new-window request never makes a
// second web view; both hand the address on as leaveWindowFor says for `window`, and a new-window
// request for the origin is shown in the window (an empty origin: every address is shown). Frames are not held (their
// navigations come through another event). Every download is cancelled before it starts, with no
// download UI. False when a rule cannot be set, also when the runtime has no download event: a window
// that could save files is not shown.
bool keepWindowRules(ICoreWebView2* webview, const Confinement& window);

// What the page may have of the browser: scripts, web messages and script dialogs on, the status
// bar off, the developer tools and the default context menu only with `devMode`. `forPublic` turns
// off the browser's accelerator keys, zoom control, pinch zoom, swipe navigation, password saving,
// general autofill and drops from outside, and clears the form data and passwords the profile saved
// before; each of these later settings is asked for by its own interface, and one the runtime lacks
// is logged and left as it is.
void setBrowserFeatures(ICoreWebView2Controller* controller, ICoreWebView2* webview, ICoreWebView2Settings* settings,
                        bool devMode, bool forPublic, const std::function<void(std::string_view)>& log);

}  // namespace kelm::webhost::wv2
