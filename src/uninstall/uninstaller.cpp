#include "uninstall/uninstaller.h"

#include "base/path.h"
#include "base/product.h"
#include "base/strformat.h"
#include "os/dialog.h"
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
  if (!quiet(args) && !ask(strformat(msg::kConfirm, installDir))) return 0;

  stopLauncher();
  removeShortcuts();
  removeUninstallKey();
  removePerUserFolder();
  // From here on the install folder is the script's: if it cannot be written, the folder stays whole.
  const auto script = writeRemovalScript(installDir);
  if (!script) return fatal(strformat(msg::kCannotStart, script.error()));
  startRemovalScript(*script);
  return 0;
}

}  // namespace kelm::uninstall
