// The web view host: one top-level window whose client area is a web view, a channel from the page's
// script to the program, and the window thread's message loop.
//
// Threads: everything except dispatch() belongs to the window thread, the thread that called
// initWindowThread() and create(). dispatch() may be called from any thread, also after destroy()
// (the task is then dropped), as long as the Host object itself is alive.
//
// Several hosts may live on the window thread; the loop that run() runs serves all of them, and it
// ends when any of them is closed or terminated (on Windows the thread's one message queue works
// that way, and the Linux host does the same), so a program with several windows runs the loop
// again as long as it keeps a window open.
//
// Page side: every name given to addBinding() becomes a global function in every later document of
// the top frame that is of the window's origin (WindowOptions::onlyOrigin; of any origin when that is
// empty). A call returns a promise and sends the request text {"id","name","args","secret"} (args
// is the JSON array of the arguments, undefined as null; secret the one given to addBinding) to the
// message handler together with the origin of the document that sent it ("http://127.0.0.1:8091").
// No other document gets the functions or the secret, and no frame can send a request. The program
// answers each id once with resolve(); an id of an earlier document never settles a call of the
// current one.
//
// The window shows its origin only (see navigation.h) and saves nothing: downloads are refused.
// A window for the public (WindowOptions::forPublic) has what a browser lets its user do to a page
// turned off as far as the web view can; a setting the web view lacks is logged, never fatal.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace kelm::webhost {

struct WindowOptions {
  std::string title;  // caption of the window, UTF-8
  int width = 0;      // initial outer size in pixels
  int height = 0;
  std::string dataDir;          // the browser profile lives here
  bool devMode = false;         // on: the browser's context menu and developer tools are available
  bool focusOnActivate = true;  // keyboard focus moves into the page whenever the window is activated
  bool centred = true;          // placed at half the difference between screen size and window size
  // The one origin the window shows ("http://127.0.0.1:8091"); top-level navigations and new-window
  // requests elsewhere follow navigationRule (webhost/navigation.h). Empty: every address is shown.
  std::string onlyOrigin = {};
  // For the public: the browser's own keys (print, find, reload, zoom, back), zoom, pinch zoom, swipe
  // navigation, drops from outside and saved form data and passwords are off. Off: the browser's
  // defaults, less what devMode governs.
  bool forPublic = false;
  // Addresses elsewhere that navigationRule hands to the default browser; false: they go nowhere
  // and are logged.
  bool linksOutside = true;
  // Where the host tells what it held or could not set (UTF-8 lines); may be empty.
  std::function<void(std::string_view line)> log = {};
};

// Called on the window thread for every request the page sends. origin is the scheme, host and port
// of the sending document ("null" for documents without one, such as about:blank).
using MessageHandler = std::function<void(std::string_view origin, std::string_view requestJson)>;

// Why no window can be had on this platform at all, for the text the launcher shows: the
// failure to open the Linux build's window module (the step and the system's reason), "" when it
// opened or on Windows (where a missing web view runtime has a box of its own). Any thread, once a
// window or the screen size has been asked for.
std::string windowModuleFailure();

class Host {
 public:
  // Creates the window with its web view, hidden until showMaximized(). nullptr when no window can
  // be had (no web view runtime, or any step of its creation failing); nothing is left open then.
  static std::unique_ptr<Host> create(const WindowOptions& options);

  virtual ~Host() = default;

  // The one channel from the page; replaces any earlier handler.
  virtual void setMessageHandler(MessageHandler handler) = 0;
  // Makes window.<name>(...) exist in every top-frame document created from now on; its calls carry
  // `secret`. Names are plain identifiers chosen by the program.
  virtual void addBinding(std::string_view name, std::string_view secret) = 0;
  virtual void navigate(std::string_view url) = 0;
  // Windows: the HWND. Linux: the X11 window id, 0 when the display is not X11.
  virtual std::intptr_t nativeHandle() const = 0;
  // Shows the window, maximised (ShowWindow with 3 on Windows).
  virtual void showMaximized() = 0;
  // Brings the window to the front and activates it, restored first if it is minimised.
  virtual void bringToFront() = 0;
  // Whether the window is still there: false once it was closed or destroyed.
  virtual bool isOpen() const = 0;
  // Runs the message loop of the window thread until terminate() or until a window is closed.
  virtual void run() = 0;
  // Queues the task under a lock and wakes the window thread, which runs queued tasks in order.
  // false when the window is gone: the task is dropped.
  virtual bool dispatch(std::function<void()> task) = 0;
  // Ends run(); a terminate() before run() makes the next run() return at once.
  virtual void terminate() = 0;
  // Hands the answer for one request to the page as data. answerJson is a JSON object:
  // {"result": value} resolves the call's promise with value, {"error": value} rejects it with value.
  // An id that the current document does not wait for is ignored by the page.
  virtual void resolve(std::string_view id, std::string_view answerJson) = 0;
  // Destroys the window and the web view; safe after the user closed the window and when repeated.
  virtual void destroy() = 0;
};

// Prepares the calling thread to be the window thread: COM as a single-threaded apartment on
// Windows. Call once, first, on the main thread. On Linux, GTK (program name and class
// "Halvenor.TivaraKelm") is set up with the first window or screen size, on the thread that asks.
void initWindowThread();

// Width and height of the primary screen in pixels; a 0 is replaced by 1280 or 800 respectively.
std::pair<int, int> screenSize();

}  // namespace kelm::webhost
