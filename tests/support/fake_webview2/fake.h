// A stand-in WebView2Loader.dll for the window tests under Wine (this machine has no WebView2).
//
// Its interfaces are declared here on their own, from the WebView2 ABI facts, with every slot number
// written out, and never from the host's declarations: a method the host calls through a wrong slot
// lands in a stub that logs {"event":"unexpected","object":…,"slot":n}, so a slot error shows as a
// wrong call instead of being repeated on both sides.
//
// Log: one JSON object per line, appended to the file named by KELM_FAKE_WV2_LOG (UTF-8 path). Every
// call records what it was given; a call on any other thread than the one that created the
// environment carries "wrongThread": true. "over-release" says that the host released an object
// of ours once more than it held it; "refsLeft" is what a host handler's Release returned when this
// side let go of it. When the library is unloaded (at the process's end), "unloaded" gives the
// references the host still holds to our objects and the host handlers we still hold.
//
// Scenario: KELM_FAKE_WV2_SCENARIO holds JSON text (absent: everything succeeds). Keys:
//   "createResult", "environmentResult", "createControllerResult", "controllerResult": HRESULTs
//     (as unsigned numbers) returned by CreateCoreWebView2EnvironmentWithOptions, given to the
//     environment handler, returned by CreateCoreWebView2Controller, given to the controller
//     handler. A failure given to a handler comes with a null object; a failure returned means the
//     handler is never called.
//   "messages": [{"source": uri, "string": text} or {"source": uri, "value": any JSON}, …] — the
//     page: after Navigate, each one is delivered to the WebMessageReceived handlers in turn, one
//     per trip through the message queue ("string" is what postMessage(text) sends; "value" is a
//     posted non-string).
//   "pageNavigations": [{"navigate": uri}, {"newWindow": uri} or {"download": uri}, …] — the page,
//     before its messages: after the first navigation has started, each one raises
//     NavigationStarting (a link or redirect of the top frame), NewWindowRequested (window.open) or
//     DownloadStarting (a link with `download`, a response to be saved) in turn. The log records
//     each raised event with the host's answer: "cancel" and/or "handled".
//
// The web view answers QueryInterface for ICoreWebView2_4 as well (its vtable has that one's 77
// slots) and ICoreWebView2_13 (106 slots, its profile answering ICoreWebView2Profile2, whose
// ClearBrowsingData is logged with its "kinds" and completes with S_OK), the settings for
// ICoreWebView2Settings3 to 6 (33 slots) and the controller for ICoreWebView2Controller4 (38 slots),
// as every runtime since 2022 does; each put of a setting is
// logged as {"event":"setting","name":…,"value":…} (the controller's AllowExternalDrop too). The
// scenario's "withheld": [interface name, …] plays an older runtime: QueryInterface refuses those.
//
// Every Navigate of the host raises NavigationStarting for its address, as WebView2 does.
//
// Completions and page messages are posted to the creating thread's message queue, as WebView2 does.
#pragma once

#include "os/win/windows_internal.h"

#include <array>
#include <cstddef>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace kelm::fakewv2 {

using nlohmann::json;

// One vtable entry; cast to its real type where it is called.
using Method = void (*)();

// Interface IDs (release ABI).
constexpr GUID kIidUnknown = {0x00000000, 0x0000, 0x0000, {0xc0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
constexpr GUID kIidEnvironment = {0xb96d755e, 0x0319, 0x4e92, {0xa2, 0x96, 0x23, 0x43, 0x6f, 0x46, 0xa1, 0xfc}};
constexpr GUID kIidController = {0x4d00c0d1, 0x9434, 0x4eb6, {0x80, 0x78, 0x86, 0x97, 0xa5, 0x60, 0x33, 0x4f}};
constexpr GUID kIidWebView = {0x76eceacb, 0x0462, 0x4d94, {0xac, 0x83, 0x42, 0x3a, 0x67, 0x93, 0x77, 0x5e}};
constexpr GUID kIidSettings = {0xe562e4f0, 0xd7fa, 0x43ac, {0x8d, 0x71, 0xc0, 0x51, 0x50, 0x49, 0x9f, 0x00}};
constexpr GUID kIidMessageArgs = {0x0f99a40c, 0xe962, 0x4207, {0x9e, 0x92, 0xe3, 0xd5, 0x42, 0xef, 0xf8, 0x49}};
constexpr GUID kIidEnvironmentHandler = {0x4e8a3389, 0xc9d8, 0x4bd2, {0xb6, 0xb5, 0x12, 0x4f, 0xee, 0x6c, 0xc1, 0x4d}};
constexpr GUID kIidControllerHandler = {0x6c4819f3, 0xc9b7, 0x4260, {0x81, 0x27, 0xc9, 0xf5, 0xbd, 0xe7, 0xf6, 0x8c}};
constexpr GUID kIidMessageHandler = {0x57213f19, 0x00e6, 0x49fa, {0x8e, 0x07, 0x89, 0x8e, 0xa0, 0x1e, 0xcb, 0xd2}};
constexpr GUID kIidAddScriptHandler = {0xb99369f3, 0x9b11, 0x47b5, {0xbc, 0x6f, 0x8e, 0x78, 0x95, 0xfc, 0xea, 0x17}};
constexpr GUID kIidNavigationHandler = {0x9adbe429, 0xf36d, 0x432b, {0x9d, 0xdc, 0xf8, 0x88, 0x1f, 0xbd, 0x76, 0xe3}};
constexpr GUID kIidNavigationArgs = {0x5b495469, 0xe119, 0x438a, {0x9b, 0x18, 0x76, 0x04, 0xf2, 0x5f, 0x2e, 0x49}};
constexpr GUID kIidNewWindowHandler = {0xd4c185fe, 0xc81c, 0x4989, {0x97, 0xaf, 0x2d, 0x3f, 0xa7, 0xab, 0x56, 0x51}};
constexpr GUID kIidNewWindowArgs = {0x34acb11c, 0xfc37, 0x4418, {0x91, 0x32, 0xf9, 0xc2, 0x1d, 0x1e, 0xaf, 0xb9}};
constexpr GUID kIidExecuteScriptHandler = {
    0x49511172, 0xcc67, 0x4bca, {0x99, 0x23, 0x13, 0x71, 0x12, 0xf4, 0xc4, 0xcc}};
constexpr GUID kIidWebView4 = {0x20d02d59, 0x6df2, 0x42dc, {0xbd, 0x06, 0xf9, 0x8a, 0x69, 0x4b, 0x13, 0x02}};
constexpr GUID kIidDownloadHandler = {0xefedc989, 0xc396, 0x41ca, {0x83, 0xf7, 0x07, 0xf8, 0x45, 0xa5, 0x57, 0x24}};
constexpr GUID kIidDownloadArgs = {0xe99bbe21, 0x43e9, 0x4544, {0xa7, 0x32, 0x28, 0x27, 0x64, 0xea, 0xfa, 0x60}};
constexpr GUID kIidSettings3 = {0xfdb5ab74, 0xaf33, 0x4854, {0x84, 0xf0, 0x0a, 0x63, 0x1d, 0xeb, 0x5e, 0xba}};
constexpr GUID kIidSettings4 = {0xcb56846c, 0x4168, 0x4d53, {0xb0, 0x4f, 0x03, 0xb6, 0xd6, 0x79, 0x6f, 0xf2}};
constexpr GUID kIidSettings5 = {0x183e7052, 0x1d03, 0x43a0, {0xab, 0x99, 0x98, 0xe0, 0x43, 0xb6, 0x6b, 0x39}};
constexpr GUID kIidSettings6 = {0x11cb3acd, 0x9bc8, 0x43b8, {0x83, 0xbf, 0xf4, 0x07, 0x53, 0x71, 0x4f, 0x87}};
constexpr GUID kIidWebView13 = {0xf75f09a8, 0x667e, 0x4983, {0x88, 0xd6, 0xc8, 0x77, 0x3f, 0x31, 0x5e, 0x84}};
constexpr GUID kIidProfile2 = {0xfa740d4b, 0x5eae, 0x4344, {0xa8, 0xad, 0x74, 0xbe, 0x31, 0x92, 0x53, 0x97}};
constexpr GUID kIidClearDataHandler = {0xe9710a06, 0x1d1d, 0x49b2, {0x82, 0x34, 0x22, 0x6f, 0x35, 0x84, 0x6a, 0xe5}};
constexpr GUID kIidController4 = {0x97d418d5, 0xa426, 0x4e49, {0xa1, 0x51, 0xe1, 0xa1, 0x0f, 0x32, 0x7d, 0x9e}};

// Slots every COM interface has; a handler's Invoke follows them.
constexpr std::size_t kQueryInterface = 0;
constexpr std::size_t kAddRef = 1;
constexpr std::size_t kRelease = 2;
constexpr std::size_t kInvoke = 3;

// ---- Shared with every part of the fake.
void log(json event);
const json& scenario();
// The scenario's HRESULT under key, S_OK when absent.
HRESULT scenarioResult(const char* key);
// Runs the task later on the creating thread, through its message queue.
void post(std::function<void()> task);
void setCreatorThread();

std::string narrow(const wchar_t* text);  // null gives ""
// A copy allocated with CoTaskMemAlloc, as WebView2 hands out strings.
LPWSTR taskString(std::string_view utf8);

// Calls slot n of a COM object of the host: `this` first, then the arguments.
template <class Result, class... Args>
Result callSlot(void* object, std::size_t n, Args... args) {
  const Method* vtable = *static_cast<const Method* const*>(object);
  return reinterpret_cast<Result(STDMETHODCALLTYPE*)(void*, Args...)>(vtable[n])(object, args...);
}

// A handler of the host, held as WebView2 holds one: QueryInterface for its own IID gives our
// reference. Null (and logged as "handler-refused") when the handler does not answer that IID.
void* holdHandler(void* handler, const GUID& iid, const char* name);
// Lets go of a held handler and logs what its Release returned.
void releaseHandler(void* handler, const char* name);

struct Object;
// Posts the completion of a creation step to a held handler: Invoke(the scenario's HRESULT under
// resultKey, `created` on success or else null), then lets go of the handler.
void postCompletion(void* handler, const char* name, const char* resultKey, Object* created);

// ---- Our objects: the vtable pointer first, as COM wants. They live as long as the library; the
// count is only the host's (and, during a call into the host, ours).
// A derived interface an object answers as well, by the name the scenario's "withheld" uses.
struct LaterInterface {
  const GUID* iid;
  const char* name;
};

struct Object {
  const Method* vtable;
  const char* name;
  const GUID* iid;
  LONG refs = 0;
  std::vector<LaterInterface> later = {};
};

HRESULT STDMETHODCALLTYPE queryInterface(Object* self, REFIID iid, void** out);
ULONG STDMETHODCALLTYPE addRef(Object* self);
ULONG STDMETHODCALLTYPE release(Object* self);

// The vtable of an interface with `count` slots: the IUnknown methods, the given slots, and a
// logging stub in every other one.
template <std::size_t Slot>
HRESULT STDMETHODCALLTYPE unexpectedSlot(Object* self) {
  log({{"event", "unexpected"}, {"object", self->name}, {"slot", Slot}});
  return E_NOTIMPL;
}

template <class Function>
Method method(Function function) {
  return reinterpret_cast<Method>(function);
}

template <std::size_t Count>
std::array<Method, Count> vtable(std::initializer_list<std::pair<std::size_t, Method>> slots) {
  auto table = [&]<std::size_t... I>(std::index_sequence<I...>) {
    return std::array<Method, Count>{method(&unexpectedSlot<I>)...};
  }(std::make_index_sequence<Count>());
  table[kQueryInterface] = method(&queryInterface);
  table[kAddRef] = method(&addRef);
  table[kRelease] = method(&release);
  for (const auto& [n, function] : slots) {
    table.at(n) = function;
  }
  return table;
}

// The environment that the export hands to the host.
Object* environment();
// What is still held: {"refs": {object: count}, "handlersHeld": count}.
json stillHeld();

}  // namespace kelm::fakewv2
