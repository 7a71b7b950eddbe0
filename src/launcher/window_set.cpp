#include "launcher/window_set.h"

#include <algorithm>
#include <utility>

#include "launcher/notices.h"

namespace kelm {

bool WindowSet::show(Face face) {
  std::shared_ptr<webhost::Host> shown;
  {
    const std::lock_guard lock(mutex_);
    for (const Window& window : windows_) {
      if (window.face == face && window.host->isOpen()) shown = window.host;
    }
  }
  if (shown) {
    shown->bringToFront();
    return true;
  }
  if (std::ranges::find(opening_, face) != opening_.end()) return true;
  if (prepared_.host && prepared_.face == face && prepared_.host->isOpen()) {
    shown = std::exchange(prepared_, {}).host;
  } else {
    shown = make(face);
  }
  if (!shown) {
    logf("window %v not opened", faceWord(face));
    return false;
  }
  reveal_(*shown, face);
  shown->bringToFront();
  const std::lock_guard lock(mutex_);
  windows_.push_back({face, std::move(shown)});
  return true;
}

void WindowSet::prepare(Face face) {
  dropPrepared();
  if (auto made = make(face)) {
    prepared_ = {face, std::move(made)};
  } else {
    logf("window %v not made ahead", faceWord(face));
  }
}

void WindowSet::dropPrepared() {
  if (const auto host = std::exchange(prepared_, {}).host) host->destroy();
}

std::shared_ptr<webhost::Host> WindowSet::make(Face face) {
  // Making a window may run the loop (WebView2 waits for its web view that way), and with it a
  // request for the same face: that one finds the face on its way and opens no second window.
  opening_.push_back(face);
  auto made = make_(face);
  std::erase(opening_, face);
  return made;
}

bool WindowSet::request(Face face) {
  const std::lock_guard lock(mutex_);
  if (!running_ || ended_ || closing_) return false;
  return dispatchLocked([this, face] { show(face); });
}

bool WindowSet::dispatch(const std::function<void()>& task) {
  const std::lock_guard lock(mutex_);
  return dispatchLocked(task);
}

bool WindowSet::dispatchLocked(const std::function<void()>& task) {
  for (const Window& window : windows_) {
    if (window.host->dispatch(task)) return true;
  }
  return false;
}

void WindowSet::closeAll() {
  {
    const std::lock_guard lock(mutex_);
    // Set before the loop is ended: with two windows open, run() would otherwise carry on with the
    // second.
    closing_ = true;
  }
  // Whichever window's task runs ends the one loop of the window thread.
  dispatch([this] {
    if (auto host = firstOpen()) host->terminate();
  });
}

void WindowSet::forEach(const std::function<void(webhost::Host&, Face face)>& visit) {
  std::vector<Window> windows;
  {
    const std::lock_guard lock(mutex_);
    windows = windows_;
  }
  for (const Window& window : windows) {
    if (window.host->isOpen()) visit(*window.host, window.face);
  }
}

std::shared_ptr<webhost::Host> WindowSet::firstOpen() {
  std::vector<Window> closed;
  std::shared_ptr<webhost::Host> open;
  {
    const std::lock_guard lock(mutex_);
    std::erase_if(windows_, [&closed](const Window& window) {
      if (window.host->isOpen()) return false;
      closed.push_back(window);
      return true;
    });
    if (!windows_.empty()) open = windows_.front().host;
  }
  for (const Window& window : closed) window.host->destroy();
  return open;
}

void WindowSet::run() {
  {
    const std::lock_guard lock(mutex_);
    running_ = true;
  }
  std::vector<Window> windows;
  // Each pass runs the loop through one open host; when that returns, firstOpen() clears out the
  // closed windows and picks the next.
  for (;;) {
    const auto host = firstOpen();
    {
      // Decided under the lock that requests take: none is taken after the last run.
      const std::lock_guard lock(mutex_);
      if (!host || closing_) {
        ended_ = true;
        windows.swap(windows_);
        break;
      }
    }
    host->run();
  }
  for (const Window& window : windows) window.host->destroy();
}

}  // namespace kelm
