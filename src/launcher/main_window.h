// The application's windows (one per face, launcher/window_set.h): each a maximised window whose
// web view shows the application, with the three page functions bound; and the watch of the exit
// flag that closes them all.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "launcher/cmdline.h"
#include "launcher/layout.h"
#include "launcher/server_secret.h"
#include "webhost/host.h"

namespace kelm {

namespace os {
class DirWatch;
}
namespace webhost {
class Bridge;
}

inline constexpr std::chrono::milliseconds kExitFlagPoll{400};

struct WindowPlan {
  std::string title;
  std::string page;  // the address the face opens and comes back to
};

// Title and page of the face of the application.
WindowPlan windowPlan(Face face, std::string_view appDir);

// Creates the window of a face, hidden, and binds the page functions. nullptr when the host gives
// no window.
std::shared_ptr<webhost::Host> makeMainWindow(Face face, const Layout& layout);

// The text of the box when no window could be had: the web view runtime to install, or on the
// Linux build the window module that did not open, with its reason.
std::string noWindowText();

// Loads the face's page into the window through the start address of `secret` (so that the window
// holds the server's cookie) and shows it maximised. The caller runs the loop.
void showMainWindow(webhost::Host& host, Face face, std::string_view appDir, const ServerSecret& secret);

// Makes the host's page requests served by `bridge`: each request is served on the window thread as
// it arrives, and its answer goes to the page in a task dispatched to the window thread.
void serveBridge(webhost::Host& host, std::shared_ptr<const webhost::Bridge> bridge);

// Looks for the flag at once, then whenever a name appears in its folder (a folder watch: the thread
// sleeps until then); only when the folder cannot be watched, or the watch is lost with the folder,
// every `poll`, which the log tells. Once the flag exists, removes it and calls `onFlag`, on the
// watcher's own thread, which then ends. Letting the watcher go ends that thread at once, without
// looking again, and joins it.
//
// The thread is woken by a flag and a condition variable of its own, never by std::stop_callback:
// in the MinGW build, the destructor of a stop callback that is still running on the stopping
// thread waits on a semaphore whose wake-up can be lost, and the watcher, woken by that very
// callback, then hung for good.
class ExitFlagWatcher {
 public:
  ExitFlagWatcher(std::string flagPath, std::function<void()> onFlag, std::chrono::milliseconds poll = kExitFlagPoll);
  ~ExitFlagWatcher();
  ExitFlagWatcher(const ExitFlagWatcher&) = delete;
  ExitFlagWatcher& operator=(const ExitFlagWatcher&) = delete;

 private:
  bool stopped();
  void watch(const std::string& flag, const std::function<void()>& onFlag, std::chrono::milliseconds poll);

  std::mutex mutex_;
  std::condition_variable pause_;  // the poll without a folder watch
  bool stopped_ = false;
  std::unique_ptr<os::DirWatch> folder_;  // nullptr when the folder cannot be watched
  std::thread thread_;
};

}  // namespace kelm
