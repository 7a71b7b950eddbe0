#include "os/progress.h"

#include <future>
#include <mutex>
#include <string>
#include <thread>

#include "os/win/windows_internal.h"
// commctrl.h needs the types of windows.h.
#include <commctrl.h>

namespace kelm::os {
namespace {

// Sizes in dialog-like pixels at 96 dpi; the window is small and fixed.
constexpr int kWidth = 420;
constexpr int kHeight = 150;
constexpr int kMargin = 14;
constexpr int kBarHeight = 18;
// The child controls, so that a reader of the window (a test) finds them.
constexpr int kTextId = 0x101;
constexpr int kBarId = 0x102;
HMENU childId(int id) { return reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)); }
// Posted to the window; the loop handles them before dispatching.
constexpr UINT kShowUpdate = WM_APP + 1;
constexpr UINT kClose = WM_APP + 2;

// The window lives on its own thread with its own message loop, so that the thread that transfers
// never waits for painting and the window keeps painting while the transfer blocks. The dialog
// class without WS_SYSMENU has no close button, and without a dialog procedure WM_CLOSE (Alt+F4)
// does nothing.
class NativeProgress final : public ProgressWindow {
 public:
  NativeProgress(std::wstring caption, std::wstring text, bool sized) {
    std::promise<HWND> made;
    auto ready = made.get_future();
    thread_ = std::thread([this, caption = std::move(caption), text = std::move(text), sized,
                           made = std::move(made)]() mutable { run(caption, text, sized, made); });
    window_ = ready.get();
  }

  ~NativeProgress() override {
    if (window_) PostMessageW(window_, kClose, 0, 0);
    thread_.join();
  }

  bool shown() const { return window_ != nullptr; }

  void update(int percent, std::string_view text) override {
    {
      std::lock_guard lock(mutex_);
      pendingText_ = win::wide(text);
    }
    PostMessageW(window_, kShowUpdate, static_cast<WPARAM>(percent), 0);
  }

 private:
  void run(const std::wstring& caption, const std::wstring& text, bool sized, std::promise<HWND>& made) {
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&controls);
    const int x = (GetSystemMetrics(SM_CXSCREEN) - kWidth) / 2;
    const int y = (GetSystemMetrics(SM_CYSCREEN) - kHeight) / 2;
    // Shown only once its text and bar are in it: nobody sees, or reads, an empty window.
    HWND window = CreateWindowExW(WS_EX_TOPMOST, WC_DIALOG, caption.c_str(), WS_POPUP | WS_CAPTION, x, y, kWidth,
                                  kHeight, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (!window) {
      made.set_value(nullptr);
      return;
    }
    RECT client{};
    GetClientRect(window, &client);
    const int inner = client.right - 2 * kMargin;
    const int textHeight = client.bottom - 3 * kMargin - kBarHeight;
    HINSTANCE instance = GetModuleHandleW(nullptr);
    HWND label = CreateWindowExW(0, WC_STATICW, text.c_str(), WS_CHILD | WS_VISIBLE | SS_NOPREFIX, kMargin, kMargin,
                                 inner, textHeight, window, childId(kTextId), instance, nullptr);
    HWND bar = CreateWindowExW(0, PROGRESS_CLASSW, nullptr, WS_CHILD | WS_VISIBLE | (sized ? 0 : PBS_MARQUEE), kMargin,
                               client.bottom - kMargin - kBarHeight, inner, kBarHeight, window, childId(kBarId),
                               instance, nullptr);
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    HFONT font = SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)
                     ? CreateFontIndirectW(&metrics.lfMessageFont)
                     : nullptr;
    if (font && label) SendMessageW(label, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    if (bar) {
      SendMessageW(bar, PBM_SETRANGE32, 0, 100);
      if (!sized) SendMessageW(bar, PBM_SETMARQUEE, TRUE, 30);
    }
    ShowWindow(window, SW_SHOW);
    made.set_value(window);

    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
      if (msg.hwnd == window && msg.message == kShowUpdate) {
        std::wstring latest;
        {
          std::lock_guard lock(mutex_);
          latest.swap(pendingText_);
        }
        if (bar && sized) SendMessageW(bar, PBM_SETPOS, msg.wParam, 0);
        if (label && !latest.empty()) SetWindowTextW(label, latest.c_str());
        continue;
      }
      if (msg.hwnd == window && msg.message == kClose) {
        DestroyWindow(window);
        break;
      }
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    if (font) DeleteObject(font);
  }

  std::thread thread_;
  HWND window_ = nullptr;
  std::mutex mutex_;
  std::wstring pendingText_;  // the newest text not yet shown
};

}  // namespace

std::unique_ptr<ProgressWindow> ProgressWindow::open(std::string_view caption, std::string_view text, bool sized) {
  auto window = std::make_unique<NativeProgress>(win::wide(caption), win::wide(text), sized);
  if (!window->shown()) return nullptr;
  return window;
}

}  // namespace kelm::os
