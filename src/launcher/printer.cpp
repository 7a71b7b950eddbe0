#include "launcher/printer.h"

#include <utility>

#include "os/process.h"

namespace kelm {

Result<> addPrinterWizard() {
  os::ProcessSpec spec;
  spec.program = "rundll32";
  spec.args = {"printui.dll,PrintUIEntry", "/il"};
  auto started = os::startProcess(spec);
  if (!started) return std::unexpected(started.error());
  os::reapWhenEnded(std::move(*started));  // the wizard is the user's; its end is no concern of ours
  return {};
}

}  // namespace kelm
