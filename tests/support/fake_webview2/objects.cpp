// The stand-in's objects: environment, controller, web view, settings and the arguments of a
// received web message, a starting navigation, a new-window request and a starting download. Slot
// numbers are those of the release ABI.
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>

#include "fake.h"

namespace kelm::fakewv2 {
namespace {

json rectJson(const RECT& r) { return json::array({r.left, r.top, r.right, r.bottom}); }

// ---- State of the one web view.
struct State {
  HWND parent = nullptr;
  bool closed = false;
  BOOL visible = TRUE;
  RECT bounds{};
  // The host's handlers of each event, by event name and registration token.
  std::map<std::string, std::map<std::int64_t, void*>> handlers;
  bool navigated = false;  // the first navigation has started: the page plays its script
  std::int64_t nextToken = 1;
  int scriptsAdded = 0;
  int scriptsReady = 0;
  // Each documented default; UserAgent (a string, slots 21/22) is never set.
  std::array<BOOL, 15> settings{TRUE, TRUE,  TRUE, TRUE,  TRUE, TRUE, TRUE, TRUE,
                                TRUE, FALSE, TRUE, FALSE, TRUE, TRUE, TRUE};
  BOOL allowExternalDrop = TRUE;
};

State state;

// The order of the settings' get/put pairs, from slot 3 on, through ICoreWebView2Settings6.
constexpr const char* kSettingNames[] = {"IsScriptEnabled",
                                         "IsWebMessageEnabled",
                                         "AreDefaultScriptDialogsEnabled",
                                         "IsStatusBarEnabled",
                                         "AreDevToolsEnabled",
                                         "AreDefaultContextMenusEnabled",
                                         "AreHostObjectsAllowed",
                                         "IsZoomControlEnabled",
                                         "IsBuiltInErrorPageEnabled",
                                         "UserAgent",
                                         "AreBrowserAcceleratorKeysEnabled",
                                         "IsPasswordAutosaveEnabled",
                                         "IsGeneralAutofillEnabled",
                                         "IsPinchZoomEnabled",
                                         "IsSwipeNavigationEnabled"};
constexpr std::size_t kUserAgentSetting = 9;
// Position of IsWebMessageEnabled in kSettingNames. It must follow any reordering there, because
// deliver and postWebMessage use it to decide whether messages pass.
constexpr std::size_t kWebMessageSetting = 1;

// After Close, the web view refuses work.
bool refusedAfterClose(const char* call) {
  // The attempt is logged before the caller returns its failure, so a late call shows in the log
  // even if the host ignores the result.
  if (state.closed) {
    log({{"event", "call-after-close"}, {"call", call}});
  }
  return state.closed;
}

// Declared early because raise passes the web view as the sender, while the object itself needs a
// vtable built from functions further down.
Object* webview();
Object* settingsObject();

// ---- ICoreWebView2WebMessageReceivedEventArgs (6 slots).
struct MessageArgs : Object {
  std::string source;
  std::string json;
  std::optional<std::string> text;  // set when the page posted a string
};

// The string is a fresh CoTaskMemAlloc copy that the host owns and must free with CoTaskMemFree;
// the arguments keep their own.
HRESULT STDMETHODCALLTYPE argsSource(MessageArgs* self, LPWSTR* out) {
  *out = taskString(self->source);
  return S_OK;
}
HRESULT STDMETHODCALLTYPE argsJson(MessageArgs* self, LPWSTR* out) {
  *out = taskString(self->json);
  return S_OK;
}
// Only a message given as "string" in the scenario has text. For one given as "value" the host
// gets a null pointer and E_INVALIDARG, and has to use the JSON getter instead.
HRESULT STDMETHODCALLTYPE argsTryString(MessageArgs* self, LPWSTR* out) {
  *out = self->text ? taskString(*self->text) : nullptr;
  return self->text ? S_OK : E_INVALIDARG;
}

const auto kArgsVtable = vtable<6>({{3, method(&argsSource)}, {4, method(&argsJson)}, {5, method(&argsTryString)}});

// A deque because emplace_back leaves references to earlier elements valid, so the host may hold
// on to one set of arguments while later ones are made. Nothing is erased, which lets stillHeld
// add up the references at the end.
std::deque<MessageArgs> allArgs;

// The page posts message n, then the next one on the next trip through the queue.
// Calls every handler of the host for the event with the given arguments.
void raise(const std::string& event, Object* args) {
  // Tokens only grow and the map is sorted by them, so handlers run in the order they were
  // registered. An event without handlers simply gets an empty entry.
  for (const auto& [token, handler] : state.handlers[event]) {
    callSlot<HRESULT>(handler, kInvoke, static_cast<void*>(webview()), static_cast<void*>(args));
  }
}

// Sends one message per task. With two messages, deliver(0) and deliver(1) each send one and queue
// the next, and deliver(2) finds the list at its end and stops.
void deliver(std::size_t n) {
  // value() returns a copy, which this reference keeps alive until the function returns; message
  // below points into it.
  const json& messages = scenario().value("messages", json::array());
  if (n >= messages.size() || state.closed) {
    return;
  }
  const json& message = messages[n];
  MessageArgs& args = allArgs.emplace_back();
  args.vtable = kArgsVtable.data();
  args.name = "message args";
  args.iid = &kIidMessageArgs;
  args.source = message.value("source", "");
  if (message.contains("string")) {
    args.text = message["string"].get<std::string>();
    // dump() adds the quotes and escapes, so the text hi becomes the four characters "hi" here,
    // while text keeps the bare two.
    args.json = json(*args.text).dump();
  } else {
    // A message with neither key is delivered as JSON null.
    args.json = message.value("value", json()).dump();
  }
  RECT client{};
  GetClientRect(state.parent, &client);
  // Logged before the handlers run, so the entry shows the window and bounds as they were when the
  // message arrived, not what the host made of them. It is written even when web messages are
  // turned off.
  log({{"event", "deliver"},
       {"index", n},
       {"window",
        {{"visible", IsWindowVisible(state.parent) != 0},
         {"maximized", IsZoomed(state.parent) != 0},
         {"client", rectJson(client)}}},
       {"bounds", rectJson(state.bounds)},
       {"controllerVisible", state.visible != 0}});
  // With the setting off, the message is dropped for the host, yet the sequence goes on with the
  // next one.
  if (state.settings[kWebMessageSetting]) {
    // Keeps a reference for the length of the call. A host that wants the arguments longer must
    // add its own, and one it forgets to release stays visible in stillHeld.
    addRef(&args);
    raise("WebMessageReceived", &args);
    release(&args);
  }
  // Queued rather than looped, so the host's message loop can handle other work between two
  // messages. n is copied, since this frame is gone by then.
  post([n] { deliver(n + 1); });
}

// ---- ICoreWebView2NavigationStartingEventArgs (10 slots) and
// ICoreWebView2NewWindowRequestedEventArgs (11 slots): the address and the host's answer.
struct RequestArgs : Object {
  std::string uri;
  // Starts as FALSE, so a request the host leaves unanswered counts as not cancelled or not
  // handled.
  BOOL answer = FALSE;   // cancel or handled
  BOOL handled = FALSE;  // of a download: no download UI
};

HRESULT STDMETHODCALLTYPE requestUri(RequestArgs* self, LPWSTR* out) {
  *out = taskString(self->uri);
  return S_OK;
}
HRESULT STDMETHODCALLTYPE getAnswer(RequestArgs* self, BOOL* out) {
  *out = self->answer;
  return S_OK;
}
// Shared by three vtables: it is the cancel setter for navigations and downloads and the handled
// setter for new windows. Only the slot differs.
HRESULT STDMETHODCALLTYPE putAnswer(RequestArgs* self, BOOL value) {
  self->answer = value;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE getHandled(RequestArgs* self, BOOL* out) {
  *out = self->handled;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE putHandled(RequestArgs* self, BOOL value) {
  self->handled = value;
  return S_OK;
}

const auto kNavigationArgsVtable =
    vtable<10>({{3, method(&requestUri)}, {7, method(&getAnswer)}, {8, method(&putAnswer)}});
// Here the setter comes first, at 6, and the getter at 7, the reverse of the navigation arguments.
// Swapping them would make the host write through the wrong function.
const auto kNewWindowArgsVtable =
    vtable<11>({{3, method(&requestUri)}, {6, method(&putAnswer)}, {7, method(&getAnswer)}});
// ICoreWebView2DownloadStartingEventArgs (11 slots): cancel at 4/5, handled at 8/9.
const auto kDownloadArgsVtable =
    vtable<11>({{4, method(&getAnswer)}, {5, method(&putAnswer)}, {8, method(&getHandled)}, {9, method(&putHandled)}});

// Kept for the whole run for the same reasons as allArgs: stable addresses and a final reference
// count.
std::deque<RequestArgs> allRequestArgs;

// Raises a navigation or new-window event for uri and logs the host's answer under answerName.
bool raiseRequest(const char* event, const Method* vtable, const GUID* iid, const std::string& uri,
                  const char* answerName) {
  RequestArgs& args = allRequestArgs.emplace_back();
  args.vtable = vtable;
  args.name = event;
  args.iid = iid;
  args.uri = uri;
  addRef(&args);
  // The handlers run to their end inside this call, so the answer is read right after it. One
  // given later changes neither the log nor the return value.
  raise(event, &args);
  release(&args);
  json entry = {{"event", event}, {"uri", uri}, {answerName, args.answer != 0}};
  // The vtable pointer tells which kind of request this is. Only a download has a second answer,
  // so only its entry gets "handled" beside "cancel".
  if (vtable == kDownloadArgsVtable.data()) {
    entry["handled"] = args.handled != 0;
  }
  log(entry);
  return args.answer != 0;
}

// Returns true when the host cancelled, which navigate uses to decide whether the page may start.
bool raiseNavigationStarting(const std::string& uri) {
  return raiseRequest("NavigationStarting", kNavigationArgsVtable.data(), &kIidNavigationArgs, uri, "cancel");
}

// The page's navigation n, then the next one on the next trip; after the last, its messages.
void navigateInPage(std::size_t n) {
  const json& steps = scenario().value("pageNavigations", json::array());
  // Checked before the end of the list, so a closed view does not go on to its messages either.
  if (state.closed) {
    return;
  }
  // With two steps, n runs through 0 and 1, and the call with 2 starts the messages. Without any
  // steps the messages start at once.
  if (n >= steps.size()) {
    deliver(0);
    return;
  }
  // The first key found decides: "navigate", then "download", and everything else is a new-window
  // request, with an empty address if "newWindow" is absent. The host's answer is only logged
  // here; the script continues whatever it is.
  if (steps[n].contains("navigate")) {
    raiseNavigationStarting(steps[n]["navigate"].get<std::string>());
  } else if (steps[n].contains("download")) {
    raiseRequest("DownloadStarting", kDownloadArgsVtable.data(), &kIidDownloadArgs,
                 steps[n]["download"].get<std::string>(), "cancel");
  } else {
    raiseRequest("NewWindowRequested", kNewWindowArgsVtable.data(), &kIidNewWindowArgs, steps[n].value("newWindow", ""),
                 "handled");
  }
  post([n] { navigateInPage(n + 1); });
}

// ---- ICoreWebView2Settings (21 slots) as ICoreWebView2Settings6 (33 slots): get at 3 + 2i, put at
// 4 + 2i.
template <std::size_t I>
HRESULT STDMETHODCALLTYPE getSetting(Object*, BOOL* value) {
  *value = state.settings[I];
  return S_OK;
}
template <std::size_t I>
HRESULT STDMETHODCALLTYPE putSetting(Object*, BOOL value) {
  log({{"event", "setting"}, {"name", kSettingNames[I]}, {"value", value != 0}});
  state.settings[I] = value;
  return S_OK;
}

const auto kSettingsVtable = [] {
  auto table = vtable<33>({});
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    ((I == kUserAgentSetting ? void() : void(table[3 + 2 * I] = method(&getSetting<I>))), ...);
    ((I == kUserAgentSetting ? void() : void(table[4 + 2 * I] = method(&putSetting<I>))), ...);
  }(std::make_index_sequence<std::size(kSettingNames)>());
  return table;
}();
Object settingsInstance{kSettingsVtable.data(),
                        "settings",
                        &kIidSettings,
                        0,
                        {{&kIidSettings3, "ICoreWebView2Settings3"},
                         {&kIidSettings4, "ICoreWebView2Settings4"},
                         {&kIidSettings5, "ICoreWebView2Settings5"},
                         {&kIidSettings6, "ICoreWebView2Settings6"}}};
Object* settingsObject() { return &settingsInstance; }

// ---- ICoreWebView2Profile (10 slots) as ICoreWebView2Profile2: ClearBrowsingData at 10.
HRESULT STDMETHODCALLTYPE clearBrowsingData(Object*, std::int32_t kinds, void* handler) {
  log({{"event", "ClearBrowsingData"}, {"kinds", kinds}});
  void* held = handler ? holdHandler(handler, kIidClearDataHandler, "browsing data cleared") : nullptr;
  if (!held) {
    return E_INVALIDARG;
  }
  post([held] {
    callSlot<HRESULT>(held, kInvoke, S_OK);
    releaseHandler(held, "browsing data cleared");
  });
  return S_OK;
}
const auto kProfileVtable = vtable<11>({{10, method(&clearBrowsingData)}});
Object profileInstance{kProfileVtable.data(), "profile", &kIidProfile2};

HRESULT STDMETHODCALLTYPE getProfile(Object*, Object** out) {
  addRef(&profileInstance);
  *out = &profileInstance;
  return S_OK;
}

// ---- ICoreWebView2 (61 slots), as ICoreWebView2_4 (77 slots) and ICoreWebView2_13 (106 slots).
HRESULT STDMETHODCALLTYPE getSettings(Object*, Object** out) {
  log({{"event", "get_Settings"}});
  // The returned pointer carries a reference that the host must release, as COM requires of an out
  // parameter.
  addRef(settingsObject());
  *out = settingsObject();
  return S_OK;
}

// Returns before NavigationStarting is raised; the event comes from the queue, so the host never
// sees it inside its own Navigate call.
HRESULT STDMETHODCALLTYPE navigate(Object*, LPCWSTR uri) {
  if (refusedAfterClose("Navigate")) {
    return E_FAIL;
  }
  log({{"event", "Navigate"},
       {"uri", narrow(uri)},
       {"scriptsAdded", state.scriptsAdded},
       {"scriptsReady", state.scriptsReady}});
  // The address is copied now because the host's string need not outlive the call.
  post([address = narrow(uri)] {
    // The order matters: each Navigate on an open view raises the event, but the page's script
    // starts only after the first one that is not cancelled. A cancelled navigation leaves
    // navigated false, so a later one can still start it.
    if (!state.closed && !raiseNavigationStarting(address) && !state.navigated) {
      state.navigated = true;
      navigateInPage(0);
    }
  });
  return S_OK;
}

HRESULT STDMETHODCALLTYPE addScript(Object*, LPCWSTR script, void* handler) {
  if (refusedAfterClose("AddScriptToExecuteOnDocumentCreated")) {
    return E_FAIL;
  }
  const int id = ++state.scriptsAdded;
  log({{"event", "AddScriptToExecuteOnDocumentCreated"}, {"script", narrow(script)}, {"id", id}});
  void* held = handler ? holdHandler(handler, kIidAddScriptHandler, "script added") : nullptr;
  // A missing handler is allowed, and the script still becomes ready; a handler that lacks the
  // expected interface fails the call.
  if (handler && !held) {
    return E_NOINTERFACE;
  }
  post([held, id] {
    ++state.scriptsReady;
    if (held) {
      const std::wstring text = std::to_wstring(id);
      // The id goes out as text, such as L"1" for the first script. The buffer lives only until
      // the next lines finish, so the host must copy it to keep it.
      callSlot<HRESULT>(held, kInvoke, S_OK, text.c_str());
      releaseHandler(held, "script added");
    }
  });
  return S_OK;
}

// The script is logged, not run, and the handler gets the result "null" from the queue. A handler
// that is refused leaves only a log entry, and the call still succeeds.
HRESULT STDMETHODCALLTYPE executeScript(Object*, LPCWSTR script, void* handler) {
  if (refusedAfterClose("ExecuteScript")) {
    return E_FAIL;
  }
  log({{"event", "ExecuteScript"}, {"script", narrow(script)}});
  void* held = handler ? holdHandler(handler, kIidExecuteScriptHandler, "script executed") : nullptr;
  if (held) {
    post([held] {
      callSlot<HRESULT>(held, kInvoke, S_OK, L"null");
      releaseHandler(held, "script executed");
    });
  }
  return S_OK;
}

template <const char* Name>
HRESULT STDMETHODCALLTYPE postWebMessage(Object*, LPCWSTR text) {
  if (refusedAfterClose(Name)) {
    return E_FAIL;
  }
  log({{"event", Name}, {"message", narrow(text)}});
  // The message is logged in both cases; the result tells the host whether web messages were
  // enabled at that moment.
  return state.settings[kWebMessageSetting] ? S_OK : E_ACCESSDENIED;
}
// Named arrays because a string literal cannot be a template argument, whereas the address of a
// static array can.
constexpr char kPostJson[] = "PostWebMessageAsJson";
constexpr char kPostString[] = "PostWebMessageAsString";

// add_<Event>: holds the host's handler under a new token.
template <const char* Event, const GUID* Iid>
HRESULT STDMETHODCALLTYPE addHandler(Object*, void* handler, std::int64_t* token) {
  const std::string call = std::string("add_") + Event;
  if (refusedAfterClose(call.c_str())) {
    return E_FAIL;
  }
  // Takes a reference of its own on the host's handler, which lasts until removeHandler or close
  // gives it back.
  void* held = holdHandler(handler, *Iid, Event);
  if (!held) {
    return E_NOINTERFACE;
  }
  *token = state.nextToken++;
  state.handlers[Event][*token] = held;
  log({{"event", call}, {"token", *token}});
  return S_OK;
}

// remove_<Event>: EventRegistrationToken by value, one 64-bit integer.
template <const char* Event>
HRESULT STDMETHODCALLTYPE removeHandler(Object*, std::int64_t token) {
  // Unlike the adding call, this one is not refused after Close. An unknown token, or one already
  // dropped by Close, is logged and still returns S_OK.
  log({{"event", std::string("remove_") + Event}, {"token", token}});
  auto& held = state.handlers[Event];
  if (const auto found = held.find(token); found != held.end()) {
    // Released before the erase, since found is no longer valid afterwards.
    releaseHandler(found->second, Event);
    held.erase(found);
  }
  return S_OK;
}

// These names are also the keys in state.handlers. They must equal the event strings passed to
// raise, or the registered handlers would never be called.
constexpr char kWebMessage[] = "WebMessageReceived";
constexpr char kNavigationStarting[] = "NavigationStarting";
constexpr char kNewWindow[] = "NewWindowRequested";
constexpr char kDownloadStarting[] = "DownloadStarting";

// ICoreWebView2_13's 106 slots, ICoreWebView2's 61 and ICoreWebView2_4's up to 76 first.
const auto kWebViewVtable = vtable<106>({
    {3, method(&getSettings)},
    {5, method(&navigate)},
    {27, method(&addScript)},
    {29, method(&executeScript)},
    {32, method(&postWebMessage<kPostJson>)},
    {33, method(&postWebMessage<kPostString>)},
    {7, method(&addHandler<kNavigationStarting, &kIidNavigationHandler>)},
    {8, method(&removeHandler<kNavigationStarting>)},
    {34, method(&addHandler<kWebMessage, &kIidMessageHandler>)},
    {35, method(&removeHandler<kWebMessage>)},
    {44, method(&addHandler<kNewWindow, &kIidNewWindowHandler>)},
    {45, method(&removeHandler<kNewWindow>)},
    {75, method(&addHandler<kDownloadStarting, &kIidDownloadHandler>)},
    {76, method(&removeHandler<kDownloadStarting>)},
    {105, method(&getProfile)},
});
Object webviewInstance{kWebViewVtable.data(),
                       "webview",
                       &kIidWebView,
                       0,
                       {{&kIidWebView4, "ICoreWebView2_4"}, {&kIidWebView13, "ICoreWebView2_13"}}};
Object* webview() { return &webviewInstance; }

// ---- ICoreWebView2Controller (26 slots).
HRESULT STDMETHODCALLTYPE getIsVisible(Object*, BOOL* visible) {
  *visible = state.visible;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE putIsVisible(Object*, BOOL visible) {
  log({{"event", "put_IsVisible"}, {"value", visible != 0}});
  state.visible = visible;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE getBounds(Object*, RECT* bounds) {
  *bounds = state.bounds;
  return S_OK;
}
// The rectangle is only stored, for getBounds and the delivery log; no window is moved.
HRESULT STDMETHODCALLTYPE putBounds(Object*, RECT bounds) {
  log({{"event", "put_Bounds"}, {"bounds", rectJson(bounds)}});
  state.bounds = bounds;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE moveFocus(Object*, std::int32_t reason) {
  log({{"event", "MoveFocus"}, {"reason", reason}});
  return S_OK;
}
// Close releases every handler the web view holds.
HRESULT STDMETHODCALLTYPE close(Object*) {
  log({{"event", "Close"}});
  // Set before the handlers are released, so a host that calls back during a release is already
  // refused.
  state.closed = true;
  for (const auto& [event, held] : state.handlers) {
    for (const auto& [token, handler] : held) {
      releaseHandler(handler, event.c_str());
    }
  }
  // Emptied so that no handler is released twice: a second Close finds nothing, and handlersHeld
  // in stillHeld becomes 0.
  state.handlers.clear();
  return S_OK;
}
HRESULT STDMETHODCALLTYPE getCoreWebView2(Object*, Object** out) {
  log({{"event", "get_CoreWebView2"}});
  addRef(webview());
  *out = webview();
  return S_OK;
}

HRESULT STDMETHODCALLTYPE getAllowExternalDrop(Object*, BOOL* value) {
  *value = state.allowExternalDrop;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE putAllowExternalDrop(Object*, BOOL value) {
  log({{"event", "setting"}, {"name", "AllowExternalDrop"}, {"value", value != 0}});
  state.allowExternalDrop = value;
  return S_OK;
}

// ICoreWebView2Controller4's 38 slots, ICoreWebView2Controller's 26 first.
const auto kControllerVtable = vtable<38>({
    {3, method(&getIsVisible)},
    {4, method(&putIsVisible)},
    {5, method(&getBounds)},
    {6, method(&putBounds)},
    {12, method(&moveFocus)},
    {24, method(&close)},
    {25, method(&getCoreWebView2)},
    {36, method(&getAllowExternalDrop)},
    {37, method(&putAllowExternalDrop)},
});
Object controllerInstance{
    kControllerVtable.data(), "controller", &kIidController, 0, {{&kIidController4, "ICoreWebView2Controller4"}}};

// ---- ICoreWebView2Environment (8 slots).
HRESULT STDMETHODCALLTYPE createController(Object*, HWND parent, void* handler) {
  log({{"event", "CreateCoreWebView2Controller"}, {"parentIsWindow", IsWindow(parent) != 0}});
  // Two ways to fail: "createControllerResult" is returned from this call at once and the handler
  // is never invoked, while "controllerResult" reaches the handler later through the queue.
  if (const HRESULT result = scenarioResult("createControllerResult"); FAILED(result)) {
    return result;
  }
  void* held = holdHandler(handler, kIidControllerHandler, "controller");
  if (!held) {
    return E_NOINTERFACE;
  }
  state.parent = parent;
  postCompletion(held, "controller", "controllerResult", &controllerInstance);
  return S_OK;
}

const auto kEnvironmentVtable = vtable<8>({{3, method(&createController)}});
Object environmentInstance{kEnvironmentVtable.data(), "environment", &kIidEnvironment};

}  // namespace

Object* environment() { return &environmentInstance; }

json stillHeld() {
  LONG args = 0;
  for (const MessageArgs& one : allArgs) {
    args += one.refs;
  }
  LONG requestArgs = 0;
  for (const RequestArgs& one : allRequestArgs) {
    requestArgs += one.refs;
  }
  std::size_t handlersHeld = 0;
  for (const auto& [event, held] : state.handlers) {
    handlersHeld += held.size();
  }
  return {{"refs",
           {{"environment", environmentInstance.refs},
            {"controller", controllerInstance.refs},
            {"webview", webviewInstance.refs},
            {"settings", settingsInstance.refs},
            {"profile", profileInstance.refs},
            {"message args", args},
            {"request args", requestArgs}}},
          {"handlersHeld", handlersHeld}};
}

}  // namespace kelm::fakewv2
