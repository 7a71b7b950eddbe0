#include "launcher/startup.h"

#include <thread>

#include "base/path.h"
#include "launcher/app_server.h"
#include "launcher/cmdline.h"
#include "launcher/layout.h"
#include "launcher/main_window.h"
#include "launcher/messages.h"
#include "launcher/notices.h"
#include "launcher/php_runtime.h"
#include "launcher/server_watchdog.h"
#include "launcher/shortcuts.h"
#include "launcher/update/apply.h"
#include "launcher/update/check.h"
#include "launcher/update/swap.h"
#include "os/fs.h"
#include "os/self.h"

namespace kelm {

namespace {

struct Install {
  std::string dir;     // the folder of the running executable
  std::string appDir;  // install folder\app
};

// Steps 3 and 4 of every run: where we are, and that the application lies beside us.
Install locateInstall() {
  const auto exe = os::executablePath();
  if (!exe) fatal(msg::kNoProgramFolder);
  Install install;
  install.dir = parentPath(*exe);
  install.appDir = appFolder(install.dir);
  if (!isAppFolder(install.appDir)) fatal(msg::kMissingApp);
  return install;
}

int elevatedApply(const Install& install, const Settings& settings) {
  const auto applied = applyStagedUpdate(install.dir, install.appDir, settings.stagedUpdate);
  if (!applied) fatal(strformat(msg::kUpdateFailed, applied.error()));
  return 0;
}

// Shortcuts are a convenience: a failure is only logged.
void writeShortcuts(const Install& install) {
  if (auto written = createShortcuts(install.dir); !written) logf("shortcuts: %v", written.error());
}

int installRun(const Install& install) {
  writeShortcuts(install);
  messageBox(msg::kInstallDone, kStyleInfo);
  return 0;
}

int normalRun(const Install& install, const Settings& settings) {
  // PowerShell alone takes a good part of a second to start: the shortcuts are written beside the
  // start rather than before it. The run's end waits for them; a fatal end does not.
  std::jthread shortcuts([&install] { writeShortcuts(install); });
  if (!settings.noupdate) {
    const auto update = maybeUpdate(install.dir, install.appDir);
    if (!update) {
      logf("update: %v", update.error());
      messageBox(strformat(msg::kUpdateNotDone, update.error()), kStyleInfo);
    } else if (*update == UpdateOutcome::handedOver) {
      return 0;
    }
  }

  const auto php = ensurePHP(install.dir);
  if (!php) fatal(strformat(msg::kPhpFailed, php.error()));

  const std::string dataDir = appDataDir();
  migrateData(install.appDir, dataDir);

  auto server = AppServer::start(*php, install.dir, install.appDir, dataDir);
  if (!server) fatal(strformat(msg::kServerNotStarted, server.error()));
  if (!waitPort(kServerHost, kServerPort, kPortWaitSpan)) {
    server->stop();
    fatal(msg::kServerNoPort);
  }
  // Whatever answered must be our PHP: a program that held the port first would get the window's
  // page functions and its data.
  if (!server->ownsPort()) {
    server->stop();
    fatal(msg::kPortTaken);
  }

  const auto window = openMainWindow(settings.mode, install.appDir, dataDir);
  if (!window) {
    server->stop();
    fatal(msg::kNoWindow);
  }
  // A PHP that ends while the window is open is brought back and the page loaded anew.
  // The window outlives the watchdog's thread (declared after it, ended first).
  std::jthread watchdog =
      watchServer(*server, [host = window.get(), address = windowPlan(settings.mode, install.appDir).address] {
        host->dispatch([host, address] { host->navigate(address); });
      });
  window->run();

  // Our own end kills PHP: the watchdog stops before, so that it does not bring it back.
  watchdog.request_stop();
  window->destroy();
  server->stop();
  return 0;
}

}  // namespace

int runLauncher(const std::vector<std::string>& args) {
  setAppID();
  const Settings settings = parseCommandLine(args);
  const Install install = locateInstall();
  switch (runKind(settings)) {
    case RunKind::elevatedApply:
      return elevatedApply(install, settings);
    case RunKind::install:
      return installRun(install);
    case RunKind::normal:
      if (resumeInterruptedUpdate(install.dir, install.appDir)) return 0;
      if (applyPendingExe(install.dir)) return 0;
      break;
  }
  return normalRun(install, settings);
}

}  // namespace kelm
