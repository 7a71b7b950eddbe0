#include "os/browser.h"

#include <thread>

#include "os/process.h"

namespace kelm::os {

Result<> openInBrowser(std::string_view address) {
  ProcessSpec spec;
  spec.program = "xdg-open";
  spec.args = {std::string(address)};
  auto process = startProcess(spec);
  if (!process) return std::unexpected(process.error());
  // Reaped in the background, so that no ended xdg-open stays behind until we end.
  std::thread([child = std::move(*process)]() mutable { (void)child.wait(); }).detach();  // only reaped
  return {};
}

}  // namespace kelm::os
