/*
 * Starts xdg-open with the address as its one argument; success says only that it could be
 * started.
 */
#include "os/browser.h"

#include "os/process.h"

namespace kelm::os {

Result<> openInBrowser(std::string_view address) {
  ProcessSpec spec;
  spec.program = "xdg-open";
  spec.args = {std::string(address)};
  auto process = startProcess(spec);
  if (!process) return std::unexpected(process.error());
  reapWhenEnded(std::move(*process));
  return {};
}

}  // namespace kelm::os
