#include "os/process.h"

namespace kelm::os {

Result<RunOutput> runCapture(ProcessSpec spec) {
  spec.out = Stdio::pipe();
  auto process = startProcess(spec);
  if (!process) return std::unexpected(process.error());
  RunOutput result;
  result.out = process->readAllStdout();
  auto status = process->wait();
  if (!status) return std::unexpected(status.error());
  result.exitCode = *status;
  return result;
}

}  // namespace kelm::os
