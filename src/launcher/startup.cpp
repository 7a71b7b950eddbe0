#include "launcher/startup.h"

#include <expected>
#include <thread>

#include "base/path.h"
#include "launcher/app_server.h"
#include "launcher/cmdline.h"
#include "launcher/layout.h"
#include "launcher/main_window.h"
#include "launcher/messages.h"
#include "launcher/notices.h"
#include "launcher/php_runtime.h"
#include "launcher/report.h"
#include "launcher/server_secret.h"
#include "launcher/server_watchdog.h"
#include "launcher/shortcuts.h"
#include "launcher/update/apply.h"
#include "launcher/update/check.h"
#include "launcher/update/keep.h"
#include "launcher/update/rollback.h"
#include "launcher/update/swap.h"
#include "launcher/update/update_messages.h"
#include "launcher/window_set.h"
#include "os/fs.h"
#include "os/instance.h"
#include "os/self.h"
#include "webhost/app_address.h"

namespace kelm {

namespace {

// The session-wide name of the running launcher (mutex and channel window; lock and socket files).
constexpr std::string_view kInstanceName = "Halvenor.TivaraKelm.Launcher";

// Steps 3 and 4 of every run: where we are, and that the application lies beside us.
Layout locateInstall() {
  const auto exe = os::executablePath();
  if (!exe) fatal(msg::kNoProgramFolder);
  Layout layout = layoutOfProgramFolder(parentPath(*exe));
  if (!isAppFolder(layout.appDir)) fatal(msg::kMissingApp);
  return layout;
}

int elevatedApply(const Layout& layout, const Settings& settings) {
  const auto applied = applyStagedUpdate(layout, settings.stagedUpdate);
  if (!applied) fatal(strformat(msg::kUpdateFailed, applied.error()));
  return 0;
}

// Shortcuts are a convenience: a failure is only logged.
void writeShortcuts(const Layout& layout) {
  if (auto written = createShortcuts(layout); !written) logf("shortcuts: %v", written.error());
}

// Quiet for a deployment script, which must never wait for a click.
int installRun(const Layout& layout, const Settings& settings) {
  writeShortcuts(layout);
  if (!settings.quiet) messageBox(msg::kInstallDone, kStyleInfo);
  return 0;
}

// This program ends, and `exe` starts after it.
int relaunch(const std::string& exe) {
  scheduleRelaunch(parentPath(exe), exe);
  return 0;
}

// The window thread's reloads after the server came back: every window loads its start address.
void reloadAll(WindowSet& windows, const std::string& appDir) {
  windows.forEach(
      [&appDir](webhost::Host& host, std::string_view face) { host.navigate(windowPlan(face, appDir).address); });
}

// What a start serves with, beside the map it runs.
struct Serving {
  const Settings& settings;
  std::shared_ptr<WindowSet> windows;
  const ServerSecret& secret;
  std::shared_ptr<Layout> windowLayout;  // the map the windows open with
  std::string php;
};

// Why serving could not go on: the box's text, and whether the trial of an update is undone for it
// (a PHP that cannot be started at all, or a port that another program holds, is the install
// folder's or the machine's fault, not the update's: the kept version would meet the same).
struct Halt {
  std::string text;
  bool undoable;
};

// The server of one serving, stopped when the owner goes, on every way out of the serving; the
// watchdog it holds is asked to stop before that, so that it brings nothing back, and joined after.
class ServerOwner {
 public:
  explicit ServerOwner(AppServer server) : server_(std::move(server)) {}
  ~ServerOwner() {
    watchdog_.request_stop();
    server_.stop();
  }
  ServerOwner(const ServerOwner&) = delete;
  ServerOwner& operator=(const ServerOwner&) = delete;

  AppServer& server() { return server_; }
  void watch(std::jthread watchdog) { watchdog_ = std::move(watchdog); }

 private:
  AppServer server_;
  std::jthread watchdog_;
};

// The face's window, made hidden while the server starts, so that the web view's own start does not
// wait for the port; destroyed unless it was shown by the time the serving returns (a start that
// cannot go on shows its box over no window).
class WindowAhead {
 public:
  WindowAhead(WindowSet& windows, std::string_view face) : windows_(windows) { windows_.prepare(face); }
  ~WindowAhead() { windows_.dropPrepared(); }
  WindowAhead(const WindowAhead&) = delete;
  WindowAhead& operator=(const WindowAhead&) = delete;

 private:
  WindowSet& windows_;
};

int serve(const Layout& layout, Serving& serving, bool trial);

// A start that cannot go on: the fatal box; in the trial of an update the kept version comes back
// instead and runs, here or as the program started after this one ends.
int cannotGoOn(const Layout& layout, Serving& serving, bool trial, std::string_view text) {
  if (!trial) fatal(text);
  const auto previous = rollBack(layout, text);
  if (!previous) {
    logf("%v", previous.error());
    fatal(text);
  }
  if (!previous->restartExe.empty()) return relaunch(previous->restartExe);
  return serve(previous->layout, serving, false);
}

// The server, its windows and the loop until the last window closes, or why that could not be.
// The trial of an update also asks for the start page before the window opens, and announces the
// update once it is open. Whichever way this returns, the server has been stopped by then: fatal
// ends the process without unwinding, so the box and the undo come after, in serve.
std::expected<void, Halt> serveWindows(const Layout& layout, Serving& serving, bool trial) {
  *serving.windowLayout = layout;
  auto started = AppServer::start(serving.php, layout, serving.secret);
  if (!started) return std::unexpected(Halt{strformat(msg::kServerNotStarted, started.error()), false});
  ServerOwner owner(std::move(*started));
  AppServer& server = owner.server();
  const std::string& face = serving.settings.face;
  const auto& windows = serving.windows;
  const WindowAhead ahead(*windows, face);
  if (!waitPort(webhost::kServerHost, webhost::kServerPort, kPortWaitSpan)) {
    return std::unexpected(Halt{std::string(msg::kServerNoPort), true});
  }
  // Whatever answered must be our PHP: a program that held the port first would get the window's
  // page functions and its data.
  if (!server.ownsPort()) return std::unexpected(Halt{std::string(msg::kPortTaken), false});
  if (trial) {
    if (auto page = probePage(windowPlan(face, layout.appDir).address, serving.secret.cookie); !page) {
      return std::unexpected(Halt{strformat(msg::kTrialPageFailed, page.error()), true});
    }
  }

  const std::string& flag = layout.exitFlag;
  (void)os::removeAll(flag);  // left by an earlier run: it must not close the new windows
  if (!windows->show(face)) return std::unexpected(Halt{std::string(msg::kNoWindow), true});
  if (trial) windows->dispatch([layout] { trialHeld(layout); });
  const ExitFlagWatcher exitFlag(flag, [windows] { windows->closeAll(); });
  // A PHP that ends while a window is open is brought back and the pages loaded anew.
  owner.watch(watchServer(server, [windows, appDir = layout.appDir] {
    windows->dispatch([windows, appDir] { reloadAll(*windows, appDir); });
  }));
  windows->run();
  return {};  // our own end kills PHP (the owner), and the watchers end with it
}

// Serving, then the fatal box or the undo of a trial when it could not go on.
int serve(const Layout& layout, Serving& serving, bool trial) {
  const auto served = serveWindows(layout, serving, trial);
  if (served) return 0;
  if (!served.error().undoable) fatal(served.error().text);
  return cannotGoOn(layout, serving, trial, served.error().text);
}

// `install` is the install folder's map, which the update check works on; `run` the one this
// start runs (the same, or the kept version's application).
int normalRun(const Layout& install, const Layout& run, Serving& serving) {
  // PowerShell alone takes a good part of a second to start: the shortcuts are written beside the
  // start rather than before it. The run's end waits for them; a fatal end a few seconds at most.
  std::jthread shortcuts([&install, held = HeldAtFatal()] { writeShortcuts(install); });
  bool trial = false;
  if (!serving.settings.noupdate) {
    const auto update = maybeUpdate(install);
    if (!update) {
      logf("update: %v", update.error());
      messageBox(strformat(msg::kUpdateNotDone, update.error()), kStyleInfo);
    } else if (*update == UpdateOutcome::handedOver) {
      return 0;
    } else {
      trial = *update == UpdateOutcome::trial;
    }
  }

  const auto php = ensurePHP(run);
  if (!php) fatal(strformat(msg::kPhpFailed, php.error()));
  migrateData(run);
  serving.php = *php;
  return serve(run, serving, trial);
}

// One launcher per session: a later start hands its face to the running one, which shows that
// window, and is done. While the running one has no window yet, the later one waits: it hands over
// once the windows are there, or runs itself if the other ends without any. Without a channel, or
// after waiting the longest a start may take, the start carries on by itself.
int singleRun(const Layout& layout, const Settings& settings) {
  if (auto claimed = claimPerUserDirs(); !claimed) fatal(strformat(msg::kNoUserFolder, claimed.error()));
  // Known to this launcher, its windows and its PHP only: nothing else gets through the guard.
  const ServerSecret secret = newServerSecret();
  const auto windowLayout = std::make_shared<Layout>(layout);
  const auto windows =
      std::make_shared<WindowSet>([windowLayout](std::string_view face) { return makeMainWindow(face, *windowLayout); },
                                  [windowLayout, secret](webhost::Host& host, std::string_view face) {
                                    showMainWindow(host, face, windowLayout->appDir, secret);
                                  });
  const auto instance = os::claimInstance(kInstanceName, layout.perUserDir, settings.face, [windows](std::string face) {
    return isFace(face) && windows->request(std::move(face));
  });
  if (!instance) {
    logf("instance: %v", instance.error());
  } else if (!*instance) {
    return 0;
  }
  // Held to the end, the server stopped: a start after that finds the port free.
  if (resumeInterruptedUpdate(layout)) return 0;
  if (resumeRestore(layout)) return relaunch(layout.exe);
  const PreviousRun run = previousForThisAccount(layout);
  if (!run.restartExe.empty()) return relaunch(run.restartExe);
  Serving serving{settings, windows, secret, windowLayout, {}};
  return normalRun(layout, run.layout, serving);
}

}  // namespace

int runLauncher(const std::vector<std::string>& args) {
  setAppID();
  const Settings settings = parseCommandLine(args);
  const Layout layout = locateInstall();
  switch (runKind(settings)) {
    case RunKind::elevatedApply:
      return elevatedApply(layout, settings);
    case RunKind::install:
      return installRun(layout, settings);
    case RunKind::report:
      return reportRun(layout);
    case RunKind::normal:
      break;
  }
  return singleRun(layout, settings);
}

}  // namespace kelm
