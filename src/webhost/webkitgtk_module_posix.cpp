// The Linux platform part of the host: it opens the window module (webhost/webkitgtk/module.h) that
// the program carries inside, from memory, the first time a window or the screen size is needed,
// and hands those calls to it. The module's bytes are part of the program and travel with it
// through every update; no file of it lies anywhere.
#include <dlfcn.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "webhost/host.h"
#include "webhost/screen.h"
#include "webhost/webkitgtk/module.h"

namespace kelm::embedded {
std::string_view webKitGtkModule();
}  // namespace kelm::embedded

namespace kelm::webhost {
namespace {

// Why the module could not be opened; written once, before windowModule() returns.
std::string& moduleFailure() {
  static std::string failure;
  return failure;
}

// No window can be had without the module; the reason goes to stderr, for whoever runs the program
// from a terminal, and to the launcher's box for a missing window (windowModuleFailure).
const gtk::Module* unavailable(const char* step, const char* reason) {
  std::fprintf(stderr, "window module: %s: %s\n", step, reason);
  moduleFailure() = std::string(step) + ": " + reason;
  return nullptr;
}

const gtk::Module* openModule() {
  const std::string_view bytes = embedded::webKitGtkModule();
  const int fd = memfd_create("kelm-webkitgtk", MFD_CLOEXEC);
  if (fd < 0) {
    return unavailable("memfd_create", std::strerror(errno));
  }
  for (std::size_t written = 0; written < bytes.size();) {
    const ssize_t wrote = write(fd, bytes.data() + written, bytes.size() - written);
    if (wrote < 0 && errno == EINTR) {
      continue;
    }
    if (wrote <= 0) {
      const int error = errno;
      close(fd);
      return unavailable("write", std::strerror(error));
    }
    written += static_cast<std::size_t>(wrote);
  }
  // Loaded for the life of the process: GTK's types cannot be unloaded.
  void* module = dlopen(("/proc/self/fd/" + std::to_string(fd)).c_str(), RTLD_NOW | RTLD_LOCAL);
  close(fd);
  if (!module) {
    return unavailable("dlopen", dlerror());
  }
  auto* entry = reinterpret_cast<const gtk::Module* (*)()>(dlsym(module, gtk::kEntryName));
  if (!entry) {
    return unavailable("dlsym", dlerror());
  }
  return entry();
}

const gtk::Module* windowModule() {
  static const gtk::Module* const module = openModule();
  return module;
}

}  // namespace

std::string windowModuleFailure() {
  (void)windowModule();
  return moduleFailure();
}

// GTK is set up by the module with the first window: nothing to do before.
void initWindowThread() {}

std::pair<int, int> reportedScreenSize() {
  const gtk::Module* module = windowModule();
  return module ? module->reportedScreenSize() : std::pair{0, 0};
}

std::unique_ptr<Host> Host::create(const WindowOptions& options) {
  const gtk::Module* module = windowModule();
  return module ? module->createHost(options) : nullptr;
}

}  // namespace kelm::webhost
