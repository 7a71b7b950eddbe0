/*
 * Builds on startProcess: runCapture collects a child's whole output and exit status, and
 * startSystemProgram resolves a name to a full path before starting it.
 */
#include "os/process.h"

#include "base/path.h"

namespace kelm::os {

Result<RunOutput> runCapture(ProcessSpec spec) {
  spec.out = Stdio::pipe();
  auto process = startProcess(spec);
  if (!process) return std::unexpected(process.error());
  RunOutput result;
  // Must come before wait: a child that fills the pipe blocks until someone reads, and both sides
  // would wait forever.
  result.out = process->readAllStdout();
  auto status = process->wait();
  if (!status) return std::unexpected(status.error());
  result.exitCode = *status;
  return result;
}

Result<Process> startSystemProgram(std::string_view name, std::vector<std::string> args) {
  const auto program = findProgram(name);
  if (!program) return std::unexpected(program.error());
  ProcessSpec spec;
  spec.program = *program;
  spec.args = std::move(args);
  spec.workDir = parentPath(*program);
  spec.hidden = true;
  return startProcess(spec);
}

}  // namespace kelm::os
