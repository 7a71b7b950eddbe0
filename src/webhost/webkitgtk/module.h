// The Linux build's web view host is a module of its own: the programs carry it inside and open it
// from memory when the first window or the screen size is needed (webhost/webkitgtk_module_posix.cpp),
// so that a program's start does not wait for the some 180 libraries WebKitGTK brings in. This is
// what the module gives the program that opens it. Both sides are built together, with one compiler
// and one C++ library.
#pragma once

#include <memory>
#include <utility>

#include "webhost/host.h"

namespace kelm::webhost::gtk {

struct Module {
  std::pair<int, int> (*reportedScreenSize)();
  // Sets up GTK at the first call (program name and class first); nullptr when there is no display.
  std::unique_ptr<Host> (*createHost)(const WindowOptions& options);
};

// The name of the module's one exported function, `const Module* kelmWebKitGtkModule()`.
inline constexpr const char* kEntryName = "kelmWebKitGtkModule";

}  // namespace kelm::webhost::gtk
