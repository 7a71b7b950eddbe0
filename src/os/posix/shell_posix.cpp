#include "os/shell.h"

#include <unistd.h>

#include "base/quote.h"
#include "os/process.h"

namespace kelm::os {

bool isAdmin() { return ::geteuid() == 0; }

// pkexec waits for the program it runs; we do not wait for pkexec.
Result<> startElevated(const ElevatedStart& start) {
  ProcessSpec spec;
  spec.program = "pkexec";
  spec.args.push_back(start.file);
  for (auto& arg : splitWindowsArgs(start.parameters)) spec.args.push_back(std::move(arg));
  spec.workDir = start.workDir;
  auto process = startProcess(spec);
  if (!process) return std::unexpected(process.error());
  return {};
}

}  // namespace kelm::os
