/*
 * Tells whether the process has effective user 0 and starts programs through pkexec. Both elevated
 * starts build their command in startPkexec; startElevated returns once pkexec itself has started,
 * while runElevated also waits and turns pkexec's two refusal statuses into errors.
 */
#include "os/shell.h"

#include <unistd.h>

#include "base/quote.h"
#include "os/process.h"

namespace kelm::os {

bool isAdmin() { return ::geteuid() == 0; }

namespace {

// pkexec's statuses when the prompt was dismissed or the user is not authorized.
constexpr int kPkexecDismissed = 126;
constexpr int kPkexecNotAuthorized = 127;

// pkexec waits for the program it runs.
Result<Process> startPkexec(const ElevatedStart& start) {
  ProcessSpec spec;
  spec.program = "pkexec";
  spec.args.push_back(start.file);
  // pkexec takes separate arguments, so the single parameter string is split; they must follow the
  // file, which pkexec reads as the program to run.
  for (auto& arg : splitWindowsArgs(start.parameters)) spec.args.push_back(std::move(arg));
  spec.workDir = start.workDir;
  return startProcess(spec);
}

}  // namespace

Result<> startElevated(const ElevatedStart& start) {
  auto process = startPkexec(start);
  if (!process) return std::unexpected(process.error());
  return {};
}

Result<int> runElevated(const ElevatedStart& start) {
  auto process = startPkexec(start);
  if (!process) return std::unexpected(process.error());
  const auto status = process->wait();
  if (!status) return std::unexpected(status.error());
  // 126 becomes cancelled and 127 refused, so a caller can tell a dismissed prompt from a denied
  // one.
  if (*status == kPkexecDismissed || *status == kPkexecNotAuthorized) {
    const ErrorKind kind = *status == kPkexecDismissed ? ErrorKind::cancelled : ErrorKind::refused;
    return fail(kind, "pkexec " + start.file + ": not authorized (status " + std::to_string(*status) + ")");
  }
  return *status;
}

}  // namespace kelm::os
