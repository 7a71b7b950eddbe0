#include "launcher/main_window.h"

#include <condition_variable>
#include <mutex>
#include <thread>

#include "base/path.h"
#include "base/strformat.h"
#include "launcher/cmdline.h"
#include "launcher/folder_picker.h"
#include "launcher/image_picker.h"
#include "launcher/layout.h"
#include "launcher/messages.h"
#include "launcher/notices.h"
#include "launcher/printer.h"
#include "launcher/update/version.h"
#include "os/dir_watch.h"
#include "os/fs.h"
#include "webhost/app_address.h"
#include "webhost/bridge.h"

namespace kelm {

namespace {

using webhost::Bridge;
using webhost::Outcome;

// The three page functions; the pickers' dialogs belong to the window `owner`, their scripts to the
// application of `layout`.
std::shared_ptr<Bridge> pageFunctions(std::intptr_t owner, const Layout& layout) {
  auto bridge = std::make_shared<Bridge>();
  // The handlers outlive the caller's reference, so both pickers share one copy of the layout.
  const auto shared = std::make_shared<const Layout>(layout);
  bridge->bind("browseFolder", {1, [shared](const std::vector<std::string>& args) {
                                  return Outcome{nlohmann::json(browseFolder(*shared, args[0])), std::nullopt};
                                }});
  // pickImages waits for its script, so this returns only after the dialog has closed; when
  // nothing was chosen the page gets an empty array, not an error.
  bridge->bind("pickImages", {0, [owner, shared](const std::vector<std::string>&) {
                                return Outcome{nlohmann::json(pickImages(*shared, owner)), std::nullopt};
                              }});
  bridge->bind("addPrinter", {0, [](const std::vector<std::string>&) {
                                const auto started = addPrinterWizard();
                                return started ? Outcome{} : Outcome{std::nullopt, started.error()};
                              }});
  return bridge;
}

}  // namespace

WindowPlan windowPlan(Face face, std::string_view appDir) {
  const std::string base(webhost::kAppOrigin);
  switch (face) {
    case Face::web:
      return {"Tivara Kelm — Online", base + "/web"};
    case Face::studio:
      return {"Tivara Kelm — Studio", base + "/studio/login"};
    case Face::kiosk:
      break;
  }
  return {"Tivara Kelm " + localVersion(appDir), base + "/"};
}

// The handler shares ownership of the bridge but holds the host by plain pointer, so the host must
// outlive both the handler and the tasks it dispatches.
void serveBridge(webhost::Host& host, std::shared_ptr<const Bridge> bridge) {
  webhost::Host* window = &host;
  host.setMessageHandler([bridge = std::move(bridge), window](std::string_view origin, std::string_view request) {
    auto answer = bridge->serve(origin, request);
    if (!answer) return;
    window->dispatch([window, answer = std::move(*answer)] { window->resolve(answer.id, answer.answer); });
  });
}

// The thread starts inside the initialiser list and uses the other members at once, so thread_
// must stay the last one declared.
ExitFlagWatcher::ExitFlagWatcher(std::string flagPath, std::function<void()> onFlag, std::chrono::milliseconds poll)
    // Opened before the first look, so that a flag made in between still wakes the wait.
    : folder_(os::DirWatch::open(parentPath(flagPath))),
      thread_([this, flag = std::move(flagPath), onFlag = std::move(onFlag), poll] { watch(flag, onFlag, poll); }) {}

// Must not run on the watcher's own thread, that is from within onFlag, since a thread cannot join
// itself. If onFlag is already running, the join waits for it to return.
ExitFlagWatcher::~ExitFlagWatcher() {
  {
    // Set under the lock, so the change cannot fall between the poll's check of stopped_ and its
    // sleep, where the notification would be missed.
    const std::lock_guard lock(mutex_);
    stopped_ = true;
  }
  pause_.notify_all();
  // The thread sleeps either in the folder watch or on pause_, so both are woken before the join.
  if (folder_) folder_->cancel();
  thread_.join();
}

bool ExitFlagWatcher::stopped() {
  const std::lock_guard lock(mutex_);
  return stopped_;
}

void ExitFlagWatcher::watch(const std::string& flag, const std::function<void()>& onFlag,
                            std::chrono::milliseconds poll) {
  const std::string folder = parentPath(flag);
  bool watching = folder_ != nullptr;
  if (!watching) logf("exit flag: %v cannot be watched; looked for every %v ms", folder, poll.count());
  // A wake-up only means that something happened in the folder, so each round checks for a stop
  // and then for the flag itself. When the watch is lost, the flag is looked for once more before
  // the first timed pause.
  for (;;) {
    if (stopped()) return;
    if (os::pathExists(flag)) break;
    if (watching) {
      watching = folder_->wait();
      if (!watching) logf("exit flag: the watch of %v was lost; looked for every %v ms", folder, poll.count());
      continue;
    }
    std::unique_lock lock(mutex_);
    // The predicate ends the pause early on a stop and ignores spurious wake-ups.
    pause_.wait_for(lock, poll, [this] { return stopped_; });
  }
  (void)os::removeAll(flag);  // the windows close all the same; the next start removes it again
  onFlag();
}

std::string noWindowText() {
  const std::string module = webhost::windowModuleFailure();
  return module.empty() ? std::string(msg::kNoWindow) : strformat(msg::kNoWindowModule, module);
}

std::shared_ptr<webhost::Host> makeMainWindow(Face face, const Layout& layout) {
  const std::string& profile = layout.webviewDir;
  (void)os::createDirs(profile);  // a failure shows when the web view uses the profile
  const auto [width, height] = webhost::screenSize();

  webhost::WindowOptions options;
  options.title = windowPlan(face, layout.appDir).title;
  options.width = width;
  options.height = height;
  options.dataDir = profile;
  options.onlyOrigin = webhost::kAppOrigin;
  // The kiosk and the online page are for customers; the studio is the staff's.
  options.forPublic = face != Face::studio;
  options.linksOutside = face != Face::kiosk;
  options.log = [](std::string_view line) { logf("%v", line); };
  std::shared_ptr<webhost::Host> host = webhost::Host::create(options);
  if (!host) return nullptr;

  auto bridge = pageFunctions(host->nativeHandle(), layout);
  for (const std::string& name : bridge->names()) host->addBinding(name, bridge->secret());
  serveBridge(*host, std::move(bridge));
  return host;
}

void showMainWindow(webhost::Host& host, Face face, std::string_view appDir, const ServerSecret& secret) {
  host.navigate(startAddress(secret, face, windowPlan(face, appDir).page));
  host.showMaximized();
}

}  // namespace kelm
