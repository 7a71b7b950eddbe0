// The stand-in's machinery (log, scenario, the creating thread's queue, reference counts) and the
// loader's export.
#include <objbase.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <mutex>

#include "fake.h"
#include "os/env.h"
#include "os/fs.h"

// The linker places this symbol at the module's base address, which is its HINSTANCE. It ties the
// window class to this library instead of the host's executable.
extern "C" IMAGE_DOS_HEADER __ImageBase;  // this library's module

namespace kelm::fakewv2 {
namespace {

constexpr const wchar_t* kQueueClass = L"KelmFakeWebView2Queue";
constexpr UINT kRunTask = WM_APP + 7;

// Zero until the first environment is requested; log skips its thread check while it is.
DWORD creatorThread = 0;
HWND queueWindow = nullptr;
// Has no lock, so tasks must be posted and run on the creating thread only.
std::deque<std::function<void()>> tasks;

std::string hex(const GUID& iid) {
  // A GUID in braces takes 38 characters plus the terminator, so 40 is enough.
  wchar_t text[40] = {};
  StringFromGUID2(iid, text, 40);
  return narrow(text);
}

LRESULT CALLBACK queueProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kRunTask && !tasks.empty()) {
    // Taken out of the queue before it runs, because a task may post others or let the host pump
    // messages, which enters this function again.
    auto task = std::move(tasks.front());
    tasks.pop_front();
    task();
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

// A message-only window of the creating thread: what is posted to it runs from that thread's loop.
bool createQueue() {
  // A second environment reuses the window, and with it the tasks still waiting.
  if (queueWindow) {
    return true;
  }
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = &queueProc;
  windowClass.hInstance = reinterpret_cast<HINSTANCE>(&__ImageBase);
  windowClass.lpszClassName = kQueueClass;
  RegisterClassExW(&windowClass);
  queueWindow =
      CreateWindowExW(0, kQueueClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, windowClass.hInstance, nullptr);
  return queueWindow != nullptr;
}

// What WebView2 demands of the thread: COM initialised as a single-threaded apartment.
HRESULT apartmentResult(json& event) {
  APTTYPE type{};
  APTTYPEQUALIFIER qualifier{};
  const HRESULT got = CoGetApartmentType(&type, &qualifier);
  if (FAILED(got)) {
    event["apartment"] = "none";
    return CO_E_NOTINITIALIZED;
  }
  // The main thread's apartment is reported as a type of its own, yet it is single-threaded too.
  const bool sta = type == APTTYPE_STA || type == APTTYPE_MAINSTA;
  event["apartment"] = sta ? "sta" : "other";
  return sta ? S_OK : RPC_E_CHANGED_MODE;
}

}  // namespace

// Appends one JSON object per line; invalid UTF-8 is replaced instead of throwing. The lock keeps
// entries from different threads apart, and an entry from any thread but the creating one is
// marked. Without a path in the environment nothing is written.
void log(json event) {
  static std::mutex mutex;
  const std::lock_guard lock(mutex);
  if (creatorThread && GetCurrentThreadId() != creatorThread) {
    event["wrongThread"] = true;
  }
  const std::string path = os::envOr("KELM_FAKE_WV2_LOG");
  if (!path.empty()) {
    (void)os::appendFile(path, event.dump(-1, ' ', false, json::error_handler_t::replace) + "\n");
  }
}

// Parsed on first use and then fixed, so later changes of the variable have no effect. Missing or
// malformed JSON, or anything but an object, becomes an empty object, and each reader falls back
// to its default.
const json& scenario() {
  static const json parsed = [] {
    json value = json::parse(os::envOr("KELM_FAKE_WV2_SCENARIO"), nullptr, false);
    return value.is_object() ? value : json::object();
  }();
  return parsed;
}

// Codes are written as unsigned numbers: 2147500037 is 0x80004005, which the cast turns into the
// negative E_FAIL. An absent key means S_OK.
HRESULT scenarioResult(const char* key) { return static_cast<HRESULT>(scenario().value(key, std::uint32_t{0})); }

// Needs the window from createQueue. Each task is paired with one message, so queueProc runs one
// task per message, in posting order.
void post(std::function<void()> task) {
  tasks.push_back(std::move(task));
  PostMessageW(queueWindow, kRunTask, 0, 0);
}

void setCreatorThread() { creatorThread = GetCurrentThreadId(); }

std::string narrow(const wchar_t* text) { return text ? os::win::narrow(text) : std::string(); }

LPWSTR taskString(std::string_view utf8) {
  const std::wstring text = os::win::wide(utf8);
  // Counts the terminator: "hi" needs 3 characters of 2 bytes, so 6 bytes.
  const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
  auto* copy = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
  if (copy) {
    std::memcpy(copy, text.c_str(), bytes);
  }
  return copy;
}

// A successful QueryInterface adds a reference, which the caller must give back through
// releaseHandler. A refused handler is logged with the interface it was asked for.
void* holdHandler(void* handler, const GUID& iid, const char* name) {
  void* held = nullptr;
  if (!handler || FAILED(callSlot<HRESULT>(handler, kQueryInterface, &iid, &held)) || !held) {
    log({{"event", "handler-refused"}, {"handler", name}, {"iid", hex(iid)}});
    return nullptr;
  }
  return held;
}

void releaseHandler(void* handler, const char* name) {
  const ULONG left = callSlot<ULONG>(handler, kRelease);
  log({{"event", "handler-released"}, {"handler", name}, {"refsLeft", left}});
}

void postCompletion(void* handler, const char* name, const char* resultKey, Object* created) {
  // Copies the pointers, not the text, so name and resultKey must outlive the task; the callers
  // pass literals.
  post([=] {
    const HRESULT result = scenarioResult(resultKey);
    // On a failing result the handler is still called, with a null object.
    Object* given = SUCCEEDED(result) ? created : nullptr;
    if (given) {
      addRef(given);  // borrowed by the host for the call
    }
    callSlot<HRESULT>(handler, kInvoke, result, static_cast<void*>(given));
    if (given) {
      release(given);
    }
    // Gives back the reference from holdHandler, after the handler's last use.
    releaseHandler(handler, name);
  });
}

HRESULT STDMETHODCALLTYPE queryInterface(Object* self, REFIID iid, void** out) {
  if (!out) {
    return E_POINTER;
  }
  bool answered = IsEqualGUID(iid, kIidUnknown) || IsEqualGUID(iid, *self->iid);
  for (const LaterInterface& later : self->later) {
    if (IsEqualGUID(iid, *later.iid)) {
      const json withheld = scenario().value("withheld", json::array());
      answered = std::find(withheld.begin(), withheld.end(), later.name) == withheld.end();
    }
  }
  if (answered) {
    addRef(self);
    *out = self;
    return S_OK;
  }
  log({{"event", "QueryInterface"}, {"object", self->name}, {"iid", hex(iid)}});
  *out = nullptr;
  return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE addRef(Object* self) { return static_cast<ULONG>(++self->refs); }

// Reaching zero destroys nothing, as the objects are not allocated singly. One release too many is
// logged and the count set back to 0, so a later addRef starts from a sound value.
ULONG STDMETHODCALLTYPE release(Object* self) {
  const LONG left = --self->refs;
  if (left < 0) {
    log({{"event", "over-release"}, {"object", self->name}});
    self->refs = 0;
  }
  return static_cast<ULONG>(left < 0 ? 0 : left);
}

}  // namespace kelm::fakewv2

using namespace kelm::fakewv2;

// The loader's export, by its own name.
extern "C" __declspec(dllexport) HRESULT STDMETHODCALLTYPE
    // NOLINTNEXTLINE(readability-identifier-naming)
    CreateCoreWebView2EnvironmentWithOptions(PCWSTR browserExecutableFolder, PCWSTR userDataFolder,
                                             void* environmentOptions, void* handler) {
  // Comes before the first log call, so that entry is already checked against the right thread.
  setCreatorThread();
  json event = {{"event", "CreateCoreWebView2EnvironmentWithOptions"},
                {"browserExecutableFolder", browserExecutableFolder ? json(narrow(browserExecutableFolder)) : json()},
                {"userDataFolder", userDataFolder ? json(narrow(userDataFolder)) : json()},
                {"options", environmentOptions != nullptr}};
  // Adds the apartment to the event, so it has to run before the event is logged. A wrong
  // apartment is returned ahead of the scenario's own result.
  const HRESULT apartment = apartmentResult(event);
  log(event);
  if (FAILED(apartment)) {
    return apartment;
  }
  if (const HRESULT result = scenarioResult("createResult"); FAILED(result)) {
    return result;
  }
  void* held = holdHandler(handler, kIidEnvironmentHandler, "environment");
  if (!held) {
    return E_NOINTERFACE;
  }
  if (!createQueue()) {
    // The completion that would release the handler is never queued on this path, so it is
    // released here.
    releaseHandler(held, "environment");
    return E_FAIL;
  }
  postCompletion(held, "environment", "environmentResult", environment());
  return S_OK;
}

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  // Writes the final balance of references and handlers when the library leaves the process.
  if (reason == DLL_PROCESS_DETACH) {
    json event = stillHeld();
    event["event"] = "unloaded";
    log(event);
  }
  return TRUE;
}
