// What the machine runs, for a report: the operating system's version, and that of the web view's
// runtime. Both texts are empty when the system does not say.
#pragma once

#include <string>

namespace kelm::os {

// Windows: "Windows 10.0.19045 (22H2)" from the kernel's own numbers (which no compatibility
// setting changes) and the release the registry names. POSIX: uname's system, release and machine.
std::string systemVersion();

// Windows: the WebView2 runtime's version as its updater registers it (machine-wide, else this
// user's). POSIX: empty (the WebKitGTK module says its own in its host).
std::string webviewRuntimeVersion();

}  // namespace kelm::os
