// The instance on Windows: the mutex "Local\<name>" marks the holder in the session, whose
// message-only window of the class <name> takes each request as WM_COPYDATA on a thread of its own.
// The sender lets the holder take the foreground, which the user's start gave the sender.
#include "os/win/windows_internal.h"

#include <future>
#include <thread>

#include "os/instance_internal.h"

namespace kelm::os {
namespace {

using win::Handle;
using win::wide;

// Marks a request of ours among whatever WM_COPYDATA others may send.
constexpr ULONG_PTR kRequestTag = 0x4B454C4D;
constexpr UINT kOfferTimeoutMs = 3000;

LRESULT CALLBACK channelProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COPYDATA: {
      const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
      auto* onRequest = reinterpret_cast<InstanceRequestHandler*>(GetWindowLongPtrW(window, GWLP_USERDATA));
      if (!onRequest || data->dwData != kRequestTag || data->cbData > kMaxInstanceRequest) return FALSE;
      return (*onRequest)(std::string(static_cast<const char*>(data->lpData), data->cbData)) ? TRUE : FALSE;
    }
    case WM_CLOSE:
      DestroyWindow(window);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

class WindowInstance final : public Instance {
 public:
  WindowInstance(Handle mutex, InstanceRequestHandler onRequest)
      : mutex_(std::move(mutex)), onRequest_(std::move(onRequest)) {}

  // The window goes before the mutex, so that a later start finds either both or the mutex free.
  ~WindowInstance() override {
    if (window_) PostMessageW(window_, WM_CLOSE, 0, 0);
    if (thread_.joinable()) thread_.join();
  }

  bool open(const std::wstring& className) {
    std::promise<HWND> opened;
    auto window = opened.get_future();
    thread_ = std::thread([this, className, &opened] { serve(className, opened); });
    window_ = window.get();
    return window_ != nullptr;
  }

 private:
  void serve(const std::wstring& className, std::promise<HWND>& opened) {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = channelProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = className.c_str();
    RegisterClassExW(&windowClass);  // already registered by an earlier claim of this process: fine
    HWND window = CreateWindowExW(0, className.c_str(), L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
    if (window) SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&onRequest_));
    opened.set_value(window);
    if (!window) return;
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
  }

  Handle mutex_;
  InstanceRequestHandler onRequest_;
  HWND window_ = nullptr;
  std::thread thread_;
};

// Offers the request to the holder's window once: whether it was taken.
bool offer(const std::wstring& className, std::string_view request) {
  HWND holder = FindWindowExW(HWND_MESSAGE, nullptr, className.c_str(), nullptr);
  if (!holder) return false;
  DWORD process = 0;
  GetWindowThreadProcessId(holder, &process);
  AllowSetForegroundWindow(process);
  COPYDATASTRUCT data{kRequestTag, static_cast<DWORD>(request.size()), const_cast<char*>(request.data())};
  DWORD_PTR taken = FALSE;
  return SendMessageTimeoutW(holder, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_ABORTIFHUNG | SMTO_BLOCK,
                             kOfferTimeoutMs, &taken) != 0 &&
         taken == TRUE;
}

}  // namespace

Result<InstanceTry> tryInstance(std::string_view name, std::string_view, std::string_view request,
                                const InstanceRequestHandler& onRequest) {
  const std::wstring className = wide(name);
  Handle mutex(CreateMutexW(nullptr, FALSE, (L"Local\\" + className).c_str()));
  if (!mutex) return win::failWin("instance mutex");
  InstanceTry tried;
  if (GetLastError() != ERROR_ALREADY_EXISTS) {
    auto claimed = std::make_unique<WindowInstance>(std::move(mutex), onRequest);
    if (!claimed->open(className)) return fail("instance window could not be made");
    tried.claimed = std::move(claimed);
    return tried;
  }
  mutex.reset();  // ours must not keep the holder's mutex alive once it has ended
  tried.handedOver = offer(className, request);
  return tried;
}

}  // namespace kelm::os
