#include "launcher/printer.h"

#include "os/process.h"

namespace kelm {

Result<> addPrinterWizard() {
  os::ProcessSpec spec;
  spec.program = "rundll32";
  spec.args = {"printui.dll,PrintUIEntry", "/il"};
  const auto started = os::startProcess(spec);
  if (!started) return std::unexpected(started.error());
  return {};
}

}  // namespace kelm
