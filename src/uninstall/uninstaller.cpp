#include "uninstall/uninstaller.h"

#include "base/path.h"
#include "base/product.h"
#include "base/strformat.h"
#include "os/dialog.h"
#include "os/env.h"
#include "os/fs.h"
#include "os/process.h"
#include "os/self.h"
#include "os/shell.h"
#include "uninstall/cleanup.h"
#include "uninstall/messages.h"
#include "uninstall/quiet.h"
#include "uninstall/removal_script.h"

namespace kelm::uninstall {

namespace {

// The log of the last uninstall, in the temporary folder (README names it).
constexpr std::string_view kLogName = "tivara-kelm-uninstall.log";

std::string logPath() { return joinPath(os::tempDir(), kLogName); }

// Begun afresh at each uninstall: a file or a link left under the name is removed, never written
// through. Failures are silent: the log must not stop the removal.
void startLog() { (void)os::removeFile(logPath()); }

template <class... Values>
void note(std::string_view format, const Values&... values) {
  (void)os::appendFile(logPath(), strformat(format, values...) + "\r\n");
}

// The error box; its exit code for the caller to end with.
int fatal(std::string_view text) {
  os::showMessageBox(text, kErrorCaption, os::kStyleError);
  return 1;
}

bool ask(std::string_view question) {
  return os::showMessageBox(question, kConfirmCaption, os::kStyleConfirm) == os::kIdYes;
}

// The elevated instance gets none of our arguments: it starts over and asks.
int elevate() {
  const auto exe = os::executablePath();
  if (!exe) return fatal(msg::kNoUninstaller);
  if (!os::startElevated({.file = *exe, .parameters = "", .workDir = "", .show = os::kShowNormal}))
    return fatal(msg::kNeedsAdmin);
  return 0;
}

// Whether taskkill ran, and what it found, does not matter: no launcher running is the usual case.
void stopLauncher() {
  os::ProcessSpec spec;
  spec.program = "taskkill";
  spec.args = {"/IM", std::string(kLauncherExeName), "/F"};
  if (auto process = os::startProcess(spec)) (void)process->wait();  // see above
}

}  // namespace

int runUninstaller(const std::vector<std::string>& args) {
  if (!os::isAdmin()) return elevate();

  const auto exe = os::executablePath();
  if (!exe) return fatal(msg::kNoInstallFolder);
  const std::string installDir = parentPath(*exe);
  if (!os::pathExists(joinPath(installDir, kLauncherExeName))) return fatal(msg::kNotInstalledHere);
  // The shop's data goes unless /KEEPDATA or the second question keeps it; a box that gave no
  // answer keeps it.
  bool keep = keepData(args);
  if (!quiet(args)) {
    if (!ask(strformat(msg::kConfirm, installDir))) return 0;
    keep = keep || !ask(msg::kDeleteData);
  }

  startLog();
  note("uninstall: %s; the shop's data %s", installDir, keep ? "kept" : "removed");
  stopLauncher();
  removeShortcuts();
  removeUninstallKey();
  removePerUserFolder(keep);
  if (keep) removeProgramKeepingData(installDir);
  // From here on the install folder is the script's: if it cannot be written, what is left stays.
  const auto script = writeRemovalScript(installDir, keep ? Removal::uninstallerOnly : Removal::installFolder);
  if (!script) {
    note("removal script: %s", script.error());
    return fatal(strformat(msg::kCannotStart, script.error()));
  }
  note("removal script: %s", *script);
  startRemovalScript(*script);
  return 0;
}

}  // namespace kelm::uninstall
