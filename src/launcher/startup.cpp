#include "launcher/startup.h"

#include "base/path.h"
#include "launcher/app_server.h"
#include "launcher/cmdline.h"
#include "launcher/layout.h"
#include "launcher/main_window.h"
#include "launcher/messages.h"
#include "launcher/notices.h"
#include "launcher/php_runtime.h"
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
  if (!os::pathExists(joinPath(joinPath(install.appDir, "public"), "index.php"))) fatal(msg::kMissingApp);
  return install;
}

int elevatedApply(const Install& install, const Settings& settings) {
  const auto applied = applyStagedUpdate(install.dir, install.appDir, settings.stagedUpdate);
  if (!applied) fatal(std::string(msg::kUpdateFailed) + applied.error().message);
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
  writeShortcuts(install);
  if (!settings.noupdate) {
    const auto update = maybeUpdate(install.dir, install.appDir);
    if (!update) {
      logf("update: %v", update.error());
      messageBox(std::string(msg::kUpdateNotDoneHead) + update.error().message + std::string(msg::kUpdateNotDoneTail),
                 kStyleInfo);
    } else if (*update == UpdateOutcome::handedOver) {
      return 0;
    }
  }

  const auto php = ensurePHP(install.dir);
  if (!php) fatal(std::string(msg::kPhpFailedHead) + php.error().message + std::string(msg::kPhpFailedTail));

  const std::string dataDir = appDataDir();
  migrateData(install.appDir, dataDir);

  auto server = AppServer::start(*php, install.dir, install.appDir, dataDir);
  if (!server) fatal(std::string(msg::kServerNotStarted) + server.error().message);
  if (!waitPort(kServerHost, kServerPort, kPortWaitSpan)) {
    server->stop();
    fatal(msg::kServerNoPort);
  }

  const auto window = openMainWindow(settings.mode, install.appDir, dataDir);
  if (!window) {
    server->stop();
    fatal(msg::kNoWindow);
  }
  window->run();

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
