#include "launcher/startup.h"

#include <expected>
#include <functional>
#include <optional>
#include <thread>
#include <utility>

#include "base/path.h"
#include "launcher/app_server.h"
#include "launcher/cmdline.h"
#include "launcher/image_picker.h"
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
#include "launcher/update/ready.h"
#include "launcher/update/rollback.h"
#include "launcher/update/start_check.h"
#include "launcher/update/swap.h"
#include "launcher/update/switch.h"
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

// Step 3 of every run: where we are.
Layout locateInstall() {
  const auto exe = os::executablePath();
  if (!exe) fatal(msg::kNoProgramFolder);
  return layoutOfProgramFolder(parentPath(*exe));
}

// Step 4: the application lies beside us (judged once a switch of versions cut short is finished).
void requireApp(const Layout& layout) {
  if (!isAppFolder(layout.appDir)) fatal(msg::kMissingApp);
}

// The installing run. Between the renames of a switch cut short the app folder may be missing:
// then it is finished, else the application must be there.
int elevatedApply(const Layout& layout, const Settings& settings) {
  if (pendingSwitch(layout) != PendingSwitch::forward) requireApp(layout);
  const auto applied = applyStagedUpdate(layout, settings.stagedUpdate);
  if (!applied) fatal(strformat(msg::kUpdateFailed, applied.error()));
  return 0;
}

// Shortcuts are a convenience: a failure is only logged.
void writeShortcuts(const Layout& layout) {
  if (auto written = createShortcuts(layout); !written) logf("shortcuts: %v", written.error());
}

// The install run's end when install folder\php could not be provisioned: the installation is
// whole, and each account's first start downloads PHP for itself.
constexpr int kExitPhpNotProvisioned = 2;

// Quiet for a deployment script, which must never wait for a click (nor see a progress window).
int installRun(const Layout& layout, const Settings& settings) {
  if (auto claimed = claimPerUserDirs(); !claimed) fatalUnlogged(strformat(msg::kNoUserFolder, claimed.error()));
  writeShortcuts(layout);
  if (auto php = provisionPHP(layout, settings.quiet); !php) {
    logf("php: %v", php.error());
    if (!settings.quiet) messageBox(strformat(msg::kPhpNotProvisioned, php.error()), kStyleError);
    return kExitPhpNotProvisioned;
  }
  if (!settings.quiet) messageBox(msg::kInstallDone, kStyleInfo);
  return 0;
}

// This program ends, and `exe` starts after it.
int relaunch(const std::string& exe) {
  scheduleRelaunch(parentPath(exe), exe);
  return 0;
}

// The window thread's reloads after the server came back: every window loads its face's page.
void reloadAll(WindowSet& windows, const std::string& appDir) {
  windows.forEach([&appDir](webhost::Host& host, Face face) { host.navigate(windowPlan(face, appDir).page); });
}

// When the start's update check is settled: its window waits for the answer a short while only.
enum class Settle { beforeWindow, beforeFatalEnd };

// What a start serves with, beside the map it runs.
struct Serving {
  const Settings& settings;
  std::shared_ptr<WindowSet> windows;
  const ServerSecret& secret;
  std::shared_ptr<Layout> windowLayout;  // the map the windows open with
  std::string php;
  // The update check of the start settled (its answer acted on) just before the window is shown,
  // or before a fatal end, since an update may be what mends that: true when an update was
  // accepted, and the start ends for its install (the serving returns, its server stopped). Once.
  std::function<bool(Settle)> settleCheck = {};
};

// Whether the check, settled now if that is still to come, accepted an update.
bool updateAccepted(Serving& serving, Settle when) {
  return serving.settleCheck && std::exchange(serving.settleCheck, {})(when);
}

// Why serving could not go on: the box's text, and whether the trial of an update is undone for it
// (a PHP that cannot be started at all, a port that another program holds or a page that gets no
// answer is the install folder's, the machine's or another program's doing, not the update's: the
// kept version would meet the same, and the next start tries the update again).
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
  WindowAhead(WindowSet& windows, Face face) : windows_(windows) { windows_.prepare(face); }
  ~WindowAhead() { windows_.dropPrepared(); }
  WindowAhead(const WindowAhead&) = delete;
  WindowAhead& operator=(const WindowAhead&) = delete;

 private:
  WindowSet& windows_;
};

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
  const Face face = serving.settings.face;
  const auto& windows = serving.windows;
  const WindowAhead ahead(*windows, face);
  if (!waitPort(webhost::kServerHost, webhost::kServerPort, kPortWaitSpan)) {
    // A port that another program holds is no fault of the version the server runs.
    if (server.endedOnTakenPort()) return std::unexpected(Halt{std::string(msg::kPortTaken), false});
    return std::unexpected(Halt{std::string(msg::kServerNoPort), true});
  }
  // Whatever answered must be our PHP: a program that held the port first would get the window's
  // page functions and its data.
  if (!server.ownsPort()) return std::unexpected(Halt{std::string(msg::kPortTaken), false});
  if (trial) {
    // Only the application's own error answer counts against it: a page that gets no answer may
    // be another program's doing (connections that keep the server busy), and the trial comes again.
    if (auto probed = probePage(windowPlan(face, layout.appDir).page, serving.secret.cookie); !probed) {
      const bool answered = probed.error().is(ErrorKind::httpStatus);
      return std::unexpected(Halt{strformat(msg::kTrialPageFailed, probed.error()), answered});
    }
  } else if (failedTrialWaits(layout) && probePage(windowPlan(face, layout.appDir).page, serving.secret.cookie)) {
    keptServed(layout);  // the version undone before this one failed where this one serves
  }

  if (updateAccepted(serving, Settle::beforeWindow)) return {};
  const std::string& flag = layout.exitFlag;
  (void)os::removeAll(flag);  // left by an earlier run: it must not close the new windows
  if (!windows->show(face)) return std::unexpected(Halt{noWindowText(), true});
  if (trial) windows->dispatch([layout] { trialHeld(layout); });
  const ExitFlagWatcher exitFlag(flag, [windows] { windows->closeAll(); });
  // A PHP that ends while a window is open is brought back and the pages loaded anew.
  owner.watch(watchServer(server, [windows, appDir = layout.appDir] {
    windows->dispatch([windows, appDir] { reloadAll(*windows, appDir); });
  }));
  windows->run();
  return {};  // our own end kills PHP (the owner), and the watchers end with it
}

// Serving, then the fatal box when it could not go on. A trial of an update that could not is
// undone, and the start decides anew with the kept version: it serves here, or starts after this
// program ends.
int serve(Layout layout, Serving& serving, bool trial) {
  for (;;) {
    const auto served = serveWindows(layout, serving, trial);
    if (served) return 0;
    const std::string& text = served.error().text;
    if (!trial && updateAccepted(serving, Settle::beforeFatalEnd)) return 0;
    if (!trial || !served.error().undoable) fatal(text);
    const auto previous = rollBack(layout, text);
    if (!previous) {
      logf("%v", previous.error());
      fatal(text);
    }
    if (!previous->restartExe.empty()) return relaunch(previous->restartExe);
    layout = previous->layout;
    trial = false;
  }
}

// Whether an update went in and the new version starts after us; a failure is shown, and the start
// goes on with what is installed.
bool installed(const Result<UpdateOutcome>& outcome) {
  if (!outcome) showUpdateFailure(outcome.error());
  return outcome && *outcome == UpdateOutcome::handedOver;
}

// The check's steps before the network, and what an earlier start's check left: its box, and the
// update it staged with its question. Then the check itself, beside the rest of the start; none
// when there is nothing to check or the update went in.
std::optional<StartCheck> beginCheck(const Layout& install, bool& handedOver) {
  const auto endpoint = endpointToCheck(install);
  if (!endpoint) return std::nullopt;
  showLeftBox(install);
  std::string declined;
  if (const auto ready = readyUpdate(install)) {
    handedOver = installed(offerReady(install, *ready));
    if (handedOver) return std::nullopt;
    declined = ready->info.Version;
  }
  return std::optional<StartCheck>(std::in_place, install, *endpoint, declined);
}

// `install` is the install folder's map, which the update check works on; the plan's the one this
// start runs (the same, or an older version's application). The check runs while PHP starts and
// the window is made; an update accepted before the window opened (or before a fatal end) is
// installed once the server has stopped, and the start goes on when it could not be.
int normalRun(const Layout& install, const StartPlan& plan, Serving& serving) {
  const Layout& run = plan.layout;
  // PowerShell alone takes a good part of a second to start: the shortcuts are written beside the
  // start rather than before it. The run's end waits for them; a fatal end a few seconds at most.
  std::jthread shortcuts([&install, held = HeldAtFatal()] { writeShortcuts(install); });
  bool handedOver = false;
  auto check = plan.check ? beginCheck(install, handedOver) : std::nullopt;
  if (handedOver) return 0;

  std::optional<UpdateOffer> accepted;
  if (check) {
    serving.settleCheck = [&check, &accepted](Settle when) {
      accepted = when == Settle::beforeWindow ? check->beforeWindow() : check->beforeFatalEnd();
      return accepted.has_value();
    };
  }
  const auto php = ensurePHP(run);
  if (php) {
    migrateData(run);
    serving.php = *php;
  }
  for (;;) {
    if (!php && !updateAccepted(serving, Settle::beforeFatalEnd)) fatal(strformat(msg::kPhpFailed, php.error()));
    const int served = php ? serve(run, serving, plan.trial) : 0;
    if (!accepted) return served;
    if (installed(installOffer(install, *std::exchange(accepted, std::nullopt)))) return 0;
  }
}

// One launcher per session: a later start hands its face to the running one, which shows that
// window, and is done. While the running one has no window yet, the later one waits: it hands over
// once the windows are there, or runs itself if the other ends without any. Without a channel, or
// after waiting the longest a start may take, the start carries on by itself.
int singleRun(const Layout& layout, const Settings& settings) {
  if (auto claimed = claimPerUserDirs(); !claimed) fatalUnlogged(strformat(msg::kNoUserFolder, claimed.error()));
  // Known to this launcher, its windows and its PHP only: nothing else gets through the guard.
  const ServerSecret secret = newServerSecret();
  const auto windowLayout = std::make_shared<Layout>(layout);
  const auto windows =
      std::make_shared<WindowSet>([windowLayout](Face face) { return makeMainWindow(face, *windowLayout); },
                                  [windowLayout, secret](webhost::Host& host, Face face) {
                                    showMainWindow(host, face, windowLayout->appDir, secret);
                                  });
  const auto instance =
      os::claimInstance(kInstanceName, layout.perUserDir, faceWord(settings.face), [windows](const std::string& word) {
        const auto face = faceOfWord(word);
        return face && windows->request(*face);
      });
  if (!instance) {
    logf("instance: %v", instance.error());
  } else if (!*instance) {
    return 0;
  }
  const StagingCleared staging;  // no customer's photos from a run before, none left after this one
  // Held to the end, the server stopped: a start after that finds the port free.
  const StartPlan plan = planStart(layout, !settings.noupdate);
  if (!plan.restartExe.empty()) return relaunch(plan.restartExe);
  requireApp(plan.layout);
  Serving serving{settings, windows, secret, windowLayout, {}};
  return normalRun(layout, plan, serving);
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
      requireApp(layout);
      return installRun(layout, settings);
    case RunKind::report:
      return reportRun(layout);
    case RunKind::normal:
      break;
  }
  return singleRun(layout, settings);
}

}  // namespace kelm
