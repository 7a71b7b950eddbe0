// The web view host on WebView2: an overlapped top-level window whose client area is one WebView2
// controller, run by the thread's Win32 message loop.
#include "os/win/windows_internal.h"

#include <objbase.h>

#include <memory>
#include <string>
#include <utility>

#include "webhost/bridge_script.h"
#include "webhost/host.h"
#include "webhost/origin.h"
#include "webhost/screen.h"
#include "webhost/task_queue.h"
#include "webhost/webview2/com.h"
#include "webhost/webview2/loader.h"
#include "webhost/webview2/window_rules.h"

namespace kelm::webhost {
namespace {

using namespace wv2;
using os::win::narrow;
using os::win::wide;

constexpr const wchar_t* kWindowClass = L"TivaraKelmWebViewHost";
// Wakes the window thread to run dispatched tasks.
constexpr UINT kRunTasksMessage = WM_APP + 1;
// The icon group of the program's resources.
constexpr WORD kIconResource = 1;

// Takes metric indexes rather than pixels, so the icon is loaded at the size the system uses for
// that place.
HICON loadIcon(int widthMetric, int heightMetric) {
  return static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(kIconResource), IMAGE_ICON,
                                       GetSystemMetrics(widthMetric), GetSystemMetrics(heightMetric), 0));
}

// What the asynchronous creation steps share with the host while it waits for them. Callbacks that
// come after the host gave up find `host` cleared and only release what they got.
struct Creation {
  // Not owned. open() clears it when its wait ends, however it ended, so a late callback cannot
  // reach a host that may be gone.
  class WebView2Host* host = nullptr;
  bool finished = false;
  // Set from setUpController() alone. It stays false after a failure in an earlier step, so open()
  // can return it without knowing which step failed.
  bool succeeded = false;
};

class WebView2Host final : public Host {
 public:
  explicit WebView2Host(const WindowOptions& options)
      : focusOnActivate_(options.focusOnActivate),
        devMode_(options.devMode),
        forPublic_(options.forPublic),
        confinement_{options.onlyOrigin, options.linksOutside, options.log} {}

  ~WebView2Host() override { destroy(); }

  // Makes the asynchronous creation look synchronous: the window comes first, then the
  // environment, whose handler starts the controller, whose handler sets up the web view. On
  // false, parts may already exist, and destroy() clears them.
  bool open(const WindowOptions& options, const EnvironmentStarter& startEnvironment) {
    if (!createWindow(options)) {
      return false;
    }
    auto creation = std::make_shared<Creation>();
    creation->host = this;
    auto environmentDone =
        Handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, HRESULT, ICoreWebView2Environment*>::make(
            [creation](HRESULT result, ICoreWebView2Environment* environment) {
              // When the controller step was started, finished stays false, because that step's
              // own handler sets it. In the other cases no further callback is due, so the wait
              // has to end here.
              if (!creation->host || FAILED(result) || !environment ||
                  !creation->host->createController(environment, creation)) {
                creation->finished = true;
              }
              return S_OK;
            });
    if (FAILED(startEnvironment(wide(options.dataDir), environmentDone.get()))) {
      creation->host = nullptr;
      return false;
    }
    // The completions arrive through this thread's message queue, so waiting without dispatching
    // messages would never end.
    pumpWhile([&] { return !creation->finished; });
    creation->host = nullptr;
    return creation->succeeded;
  }

  void setMessageHandler(MessageHandler handler) override { handler_ = std::move(handler); }

  void addBinding(std::string_view name, std::string_view secret) override {
    if (!webview_) {
      return;
    }
    // The script is in place only once its completion has come; navigate() waits for that.
    auto pending = pendingScripts_;
    auto done = Handler<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler, HRESULT, LPCWSTR>::make(
        [pending](HRESULT, LPCWSTR) {
          --*pending;
          return S_OK;
        });
    ++*pending;
    const std::wstring script = wide(bindingScript(name, secret, confinement_.origin));
    if (FAILED(
            webview_.get()->lpVtbl->AddScriptToExecuteOnDocumentCreated(webview_.get(), script.c_str(), done.get()))) {
      --*pending;
    }
  }

  // Other window messages and dispatched tasks can run inside this call while it waits for the
  // scripts.
  void navigate(std::string_view url) override {
    pumpWhile([this] { return *pendingScripts_ > 0; });
    // Tested after the wait, since closing the window during it resets webview_ through
    // WM_DESTROY.
    if (webview_) {
      webview_.get()->lpVtbl->Navigate(webview_.get(), wide(url).c_str());
    }
  }

  std::intptr_t nativeHandle() const override { return reinterpret_cast<std::intptr_t>(window_); }

  void showMaximized() override {
    if (window_) {
      ShowWindow(window_, SW_SHOWMAXIMIZED);
    }
  }

  void bringToFront() override {
    if (!window_) {
      return;
    }
    // Only a minimized window is restored, because SW_RESTORE would also shrink a maximized one to
    // its normal size.
    if (IsIconic(window_)) {
      ShowWindow(window_, SW_RESTORE);
    }
    SetForegroundWindow(window_);
  }

  // WM_DESTROY leaves window_ as it is, so after the user closes the window only IsWindow tells
  // that it is gone.
  bool isOpen() const override { return window_ && IsWindow(window_); }

  void run() override {
    MSG message;
    // GetMessageW gives 0 for a quit message and -1 for an error. Both end the loop, while a plain
    // test for non-zero would go on after an error.
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }

  bool dispatch(std::function<void()> task) override {
    if (!tasks_.push(std::move(task))) {
      return false;
    }
    // Posted after the push, so the task is in the queue when the window thread handles the
    // message. The true that follows means queued, not done.
    PostMessageW(window_, kRunTasksMessage, 0, 0);
    return true;
  }

  // The quit message goes to the calling thread's queue, so this ends run() only when called on
  // the window's thread. Other threads have to come through dispatch().
  void terminate() override { PostQuitMessage(0); }

  void resolve(std::string_view id, std::string_view answerJson) override {
    const auto message = answerMessage(id, answerJson);
    if (message && webview_) {
      webview_.get()->lpVtbl->PostWebMessageAsJson(webview_.get(), wide(*message).c_str());
    }
  }

  // Can be called repeatedly: after a failed open(), create() calls it and the destructor calls it
  // again. The web view is closed while its parent window still exists, and WM_DESTROY then
  // repeats the first two steps.
  void destroy() override {
    tasks_.close();
    closeWebView();
    if (window_ && IsWindow(window_)) {
      destroying_ = true;  // the loop is over already: no quit message for a later loop
      DestroyWindow(window_);
    }
    window_ = nullptr;
  }

  static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // WM_NCCREATE brings the pointer given to CreateWindowExW. The few messages that come before
    // it find no pointer and get the default handling.
    if (message == WM_NCCREATE) {
      auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
      SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<WebView2Host*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    return self ? self->handle(window, message, wParam, lParam) : DefWindowProcW(window, message, wParam, lParam);
  }

 private:
  bool createWindow(const WindowOptions& options) {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = &WebView2Host::windowProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
    windowClass.hbrBackground = GetSysColorBrush(COLOR_WINDOW);
    windowClass.hIcon = loadIcon(SM_CXICON, SM_CYICON);
    windowClass.hIconSm = loadIcon(SM_CXSMICON, SM_CYSMICON);
    windowClass.lpszClassName = kWindowClass;
    // A second host in the process finds the class registered already. That is no failure, since
    // the class holds nothing that belongs to one host.
    if (!RegisterClassExW(&windowClass) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
      return false;
    }
    int x = CW_USEDEFAULT;
    int y = CW_USEDEFAULT;
    if (options.centred) {
      const auto [screenWidth, screenHeight] = screenSize();
      // A window 1200 wide on a screen 1920 wide starts at (1920 - 1200) / 2 = 360, which leaves
      // 360 on its right as well.
      x = (screenWidth - options.width) / 2;
      y = (screenHeight - options.height) / 2;
    }
    // Messages are already handled during this call, before window_ is assigned, so handle() must
    // use the window it is given and not window_.
    window_ = CreateWindowExW(0, kWindowClass, wide(options.title).c_str(), WS_OVERLAPPEDWINDOW, x, y, options.width,
                              options.height, nullptr, nullptr, GetModuleHandleW(nullptr), this);
    return window_ != nullptr;  // hidden until showMaximized()
  }

  // True means only that the creation was started; its outcome comes through the handler, which
  // sets finished on both success and failure.
  bool createController(ICoreWebView2Environment* environment, const std::shared_ptr<Creation>& creation) {
    environment_ = Ref<ICoreWebView2Environment>::share(environment);
    auto controllerDone =
        Handler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, HRESULT, ICoreWebView2Controller*>::make(
            [creation](HRESULT result, ICoreWebView2Controller* controller) {
              if (creation->host && SUCCEEDED(result) && controller) {
                creation->succeeded = creation->host->setUpController(controller);
              }
              creation->finished = true;
              return S_OK;
            });
    return SUCCEEDED(environment->lpVtbl->CreateCoreWebView2Controller(environment, window_, controllerDone.get()));
  }

  bool setUpController(ICoreWebView2Controller* controller) {
    controller_ = Ref<ICoreWebView2Controller>::share(controller);
    if (FAILED(controller->lpVtbl->get_CoreWebView2(controller, webview_.put())) || !webview_) {
      return false;
    }
    ICoreWebView2* webview = webview_.get();
    Ref<ICoreWebView2Settings> settings;
    if (FAILED(webview->lpVtbl->get_Settings(webview, settings.put())) || !settings) {
      return false;
    }
    setBrowserFeatures(controller, webview, settings.get(), devMode_, forPublic_, confinement_.log);

    auto received =
        Handler<ICoreWebView2WebMessageReceivedEventHandler, ICoreWebView2*,
                ICoreWebView2WebMessageReceivedEventArgs*>::make([this](ICoreWebView2*,
                                                                        ICoreWebView2WebMessageReceivedEventArgs*
                                                                            args) {
          receive(args);
          return S_OK;
        });
    EventRegistrationToken token{};
    if (FAILED(webview->lpVtbl->add_WebMessageReceived(webview, received.get(), &token)) ||
        !keepWindowRules(webview, confinement_)) {
      return false;
    }
    fitToClientArea();
    return true;
  }

  void receive(ICoreWebView2WebMessageReceivedEventArgs* args) {
    LPWSTR source = nullptr;
    LPWSTR text = nullptr;
    // TryGetWebMessageAsString fails for a posted value that is not a string, so such messages
    // never reach handler_.
    if (SUCCEEDED(args->lpVtbl->get_Source(args, &source)) &&
        SUCCEEDED(args->lpVtbl->TryGetWebMessageAsString(args, &text)) && handler_) {
      handler_(originOf(narrow(source ? source : L"")), narrow(text ? text : L""));
    }
    // Both strings belong to this function on every path. CoTaskMemFree accepts null, so a call
    // that failed needs no case of its own.
    CoTaskMemFree(source);
    CoTaskMemFree(text);
  }

  void fitToClientArea() {
    RECT bounds{};
    if (controller_ && GetClientRect(window_, &bounds)) {
      controller_.get()->lpVtbl->put_Bounds(controller_.get(), bounds);
    }
  }

  // Runs a second time when destroy() leads to WM_DESTROY, and then finds the references empty.
  void closeWebView() {
    webview_.reset();
    if (controller_) {
      controller_.get()->lpVtbl->Close(controller_.get());  // releases the handlers we gave it
      controller_.reset();
    }
    environment_.reset();
  }

  // Runs the message loop until the condition no longer holds. A quit message met on the way is
  // put back for run(); the window's end stops the wait as well.
  template <class Condition>
  void pumpWhile(Condition condition) {
    MSG message;
    // The condition is tested before each GetMessageW, which blocks: if it no longer holds, there
    // may be no further message to wake the loop.
    while (condition() && window_ && IsWindow(window_)) {
      const BOOL got = GetMessageW(&message, nullptr, 0, 0);
      if (got <= 0) {
        if (got == 0) {
          PostQuitMessage(static_cast<int>(message.wParam));
        }
        return;
      }
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }

  LRESULT handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
      case kRunTasksMessage:
        tasks_.runPending();
        return 0;
      case WM_SIZE:
        if (controller_) {
          // A minimized window has no client area to draw in, so the web view is hidden. The
          // WM_SIZE of the restore shows it again with new bounds.
          controller_.get()->lpVtbl->put_IsVisible(controller_.get(), wParam != SIZE_MINIMIZED);
          fitToClientArea();
        }
        return 0;
      case WM_ACTIVATE: {
        // The default handling gives the keyboard focus to the window itself, so it has to run
        // before the focus is moved into the web view.
        const LRESULT result = DefWindowProcW(window, message, wParam, lParam);
        if (focusOnActivate_ && LOWORD(wParam) != WA_INACTIVE && controller_) {
          controller_.get()->lpVtbl->MoveFocus(controller_.get(), kMoveFocusProgrammatic);
        }
        return result;
      }
      case WM_DESTROY:
        // When the user closes the window this is reached without destroy(), so the queue and the
        // web view are closed here too.
        tasks_.close();
        closeWebView();
        if (!destroying_) {
          PostQuitMessage(0);  // the user closed the window: the loop ends
        }
        return 0;
      default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
  }

  bool focusOnActivate_;
  bool devMode_;
  bool forPublic_;
  Confinement confinement_;
  bool destroying_ = false;
  HWND window_ = nullptr;
  Ref<ICoreWebView2Environment> environment_;
  Ref<ICoreWebView2Controller> controller_;
  Ref<ICoreWebView2> webview_;
  MessageHandler handler_;
  TaskQueue tasks_;
  std::shared_ptr<int> pendingScripts_ = std::make_shared<int>(0);
};

}  // namespace

// WebView2 needs a single-threaded apartment, so this belongs on the window's thread before
// Host::create().
void initWindowThread() { CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }

std::pair<int, int> reportedScreenSize() { return {GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)}; }

std::string windowModuleFailure() { return {}; }

std::unique_ptr<Host> Host::create(const WindowOptions& options) {
  // No runtime: no window at all, not even for a moment.
  const auto startEnvironment = wv2::findEnvironmentStarter(wv2::programFolder());
  if (!startEnvironment) {
    return nullptr;
  }
  auto host = std::make_unique<WebView2Host>(options);
  if (!host->open(options, *startEnvironment)) {
    host->destroy();
    return nullptr;
  }
  return host;
}

}  // namespace kelm::webhost
