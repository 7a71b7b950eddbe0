// The launcher's windows: one per face (kiosk, studio, web), all on the window thread. A face asked
// for again brings its window to the front; another face gets a window of its own beside the
// others. The run ends when the last window is closed, or for all of them at once by closeAll().
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "launcher/cmdline.h"
#include "webhost/host.h"

namespace kelm {

class WindowSet {
 public:
  // Makes the window of a face, hidden, its page functions bound; nullptr when no window can be had.
  using Maker = std::function<std::shared_ptr<webhost::Host>(Face face)>;
  // Loads the face's page into its window and shows the window.
  using Revealer = std::function<void(webhost::Host& host, Face face)>;

  WindowSet(Maker make, Revealer reveal) : make_(std::move(make)), reveal_(std::move(reveal)) {}

  // Window thread. Brings the face's window to the front, or shows one (the one made ahead for the
  // face, else a new one); whether it is open now.
  bool show(Face face);

  // Window thread. Makes the face's window ahead of its show(), hidden, so that the web view starts
  // while the server does; nothing when no window can be had (show() then tries again).
  void prepare(Face face);

  // Window thread. Destroys the window made ahead if no show() took it.
  void dropPrepared();

  // Any thread. Shows the face on the window thread while run() runs; false before (the start may
  // still end without a window, and the request would be lost with it) and once the run is ending.
  bool request(Face face);

  // Window thread. Runs the loop while a window is open and closeAll() was not asked for, then
  // destroys every window.
  void run();

  // Any thread. Ends the run, with every window.
  void closeAll();

  // Any thread. Runs the task on the window thread; dropped when no window is open.
  bool dispatch(const std::function<void()>& task);

  // Window thread. Calls `visit` for every open window with its face.
  void forEach(const std::function<void(webhost::Host&, Face face)>& visit);

 private:
  struct Window {
    Face face = Face::kiosk;
    std::shared_ptr<webhost::Host> host;
  };

  // The first open window; the closed ones are destroyed and forgotten on the way.
  std::shared_ptr<webhost::Host> firstOpen();

  // dispatch() with mutex_ held by the caller.
  bool dispatchLocked(const std::function<void()>& task);

  // Makes the face's window, with opening_ marking it meanwhile; nullptr when none can be had.
  std::shared_ptr<webhost::Host> make(Face face);

  Maker make_;
  Revealer reveal_;
  // The window made ahead of its show(); window thread only.
  Window prepared_;
  // The faces whose window is being made; window thread only.
  std::vector<Face> opening_;
  // Guards the members below; the hosts themselves belong to the window thread.
  std::mutex mutex_;
  std::vector<Window> windows_;
  bool running_ = false;
  bool closing_ = false;
  bool ended_ = false;
};

}  // namespace kelm
