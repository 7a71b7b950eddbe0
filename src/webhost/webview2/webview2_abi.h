// Our own C-style declarations of the WebView2 COM interfaces, release ABI (1.0.x). Only the methods
// we call are named; the slots between them are padding, so every named method keeps its place in
// the vtable. Each named method has a static_assert on its slot, so a wrong slot does not compile.
// All interfaces derive directly from IUnknown; every method is __stdcall (STDMETHODCALLTYPE).
#pragma once

#include "os/win/windows_internal.h"

#include <cstddef>
#include <cstdint>

namespace kelm::webhost::wv2 {

// A vtable slot we never call.
using Slot = void*;

// Slot n of a vtable lies at byte n * pointer size.
constexpr std::size_t slot(std::size_t n) { return n * sizeof(void*); }

// The id of IUnknown, the same throughout COM. Handler::queryInterface in com.h accepts it besides
// the handler's own kIid.
constexpr GUID kIidUnknown = {0x00000000, 0x0000, 0x0000, {0xc0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// Filled in by the add_ methods below. It must stay one 64-bit integer, because the runtime writes
// 8 bytes through the pointer it is given.
struct EventRegistrationToken {
  std::int64_t value;
};

// Passed by value to MoveFocus; the fixed 32-bit type keeps the argument at the width the runtime
// reads.
enum MoveFocusReason : std::int32_t { kMoveFocusProgrammatic = 0, kMoveFocusNext = 1, kMoveFocusPrevious = 2 };

struct ICoreWebView2Environment;
struct ICoreWebView2Controller;
struct ICoreWebView2;
struct ICoreWebView2Settings;
struct ICoreWebView2WebMessageReceivedEventArgs;
struct ICoreWebView2NavigationStartingEventArgs;
struct ICoreWebView2NewWindowRequestedEventArgs;
struct ICoreWebView2DownloadStartingEventArgs;
struct ICoreWebView2_4;
struct ICoreWebView2Settings6;
struct ICoreWebView2Controller4;
struct ICoreWebView2_13;
struct ICoreWebView2Profile;
struct ICoreWebView2Profile2;

// The handler interfaces that we implement: IUnknown and one Invoke.
template <class Interface, class... Args>
struct HandlerVtbl {
  // Calls go by position, so the order of these four members is the contract. Handler::kVtbl in
  // com.h fills them by position too. AddRef and Release have the same type, so swapping them here
  // would still compile and make Ref call the wrong one.
  HRESULT(STDMETHODCALLTYPE* QueryInterface)(Interface*, REFIID, void**);
  ULONG(STDMETHODCALLTYPE* AddRef)(Interface*);
  ULONG(STDMETHODCALLTYPE* Release)(Interface*);
  // Args must be the same list that is given to Handler in com.h; with another list, its invoke
  // function does not fit this member and kVtbl fails to compile.
  HRESULT(STDMETHODCALLTYPE* Invoke)(Interface*, Args...);
};

// Receives the outcome of creating an environment. The environment pointer is borrowed for the
// call, so code that keeps it must take its own reference, as Ref::share does.
struct ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler {
  using Vtbl =
      HandlerVtbl<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, HRESULT, ICoreWebView2Environment*>;
  // A wrong digit here would compile, but Handler::queryInterface would then answer E_NOINTERFACE
  // when asked for this interface.
  static constexpr GUID kIid = {0x4e8a3389, 0xc9d8, 0x4bd2, {0xb6, 0xb5, 0x12, 0x4f, 0xee, 0x6c, 0xc1, 0x4d}};
  const Vtbl* lpVtbl;
};

// Creation goes on after CreateCoreWebView2Controller has returned, so a later failure shows up
// only in the HRESULT given here. Check it before using the controller pointer.
struct ICoreWebView2CreateCoreWebView2ControllerCompletedHandler {
  using Vtbl =
      HandlerVtbl<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, HRESULT, ICoreWebView2Controller*>;
  static constexpr GUID kIid = {0x6c4819f3, 0xc9b7, 0x4260, {0x81, 0x27, 0xc9, 0xf5, 0xbd, 0xe7, 0xf6, 0x8c}};
  const Vtbl* lpVtbl;
};

// An event handler, unlike the two completion handlers above: Invoke can run many times, once for
// each message, and its first argument is the sending ICoreWebView2 instead of an HRESULT.
struct ICoreWebView2WebMessageReceivedEventHandler {
  using Vtbl = HandlerVtbl<ICoreWebView2WebMessageReceivedEventHandler, ICoreWebView2*,
                           ICoreWebView2WebMessageReceivedEventArgs*>;
  static constexpr GUID kIid = {0x57213f19, 0x00e6, 0x49fa, {0x8e, 0x07, 0x89, 0x8e, 0xa0, 0x1e, 0xcb, 0xd2}};
  const Vtbl* lpVtbl;
};

// The string is the id of the added script. It belongs to the caller of Invoke, so copy it if it
// is needed after the call.
struct ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler {
  using Vtbl = HandlerVtbl<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler, HRESULT, LPCWSTR>;
  static constexpr GUID kIid = {0xb99369f3, 0x9b11, 0x47b5, {0xbc, 0x6f, 0x8e, 0x78, 0x95, 0xfc, 0xea, 0x17}};
  const Vtbl* lpVtbl;
};

// Invoke runs before the navigation goes ahead, which is why its arguments can still cancel it.
struct ICoreWebView2NavigationStartingEventHandler {
  using Vtbl = HandlerVtbl<ICoreWebView2NavigationStartingEventHandler, ICoreWebView2*,
                           ICoreWebView2NavigationStartingEventArgs*>;
  static constexpr GUID kIid = {0x9adbe429, 0xf36d, 0x432b, {0x9d, 0xdc, 0xf8, 0x88, 0x1f, 0xbd, 0x76, 0xe3}};
  const Vtbl* lpVtbl;
};

struct ICoreWebView2NewWindowRequestedEventHandler {
  using Vtbl = HandlerVtbl<ICoreWebView2NewWindowRequestedEventHandler, ICoreWebView2*,
                           ICoreWebView2NewWindowRequestedEventArgs*>;
  static constexpr GUID kIid = {0xd4c185fe, 0xc81c, 0x4989, {0x97, 0xaf, 0x2d, 0x3f, 0xa7, 0xab, 0x56, 0x51}};
  const Vtbl* lpVtbl;
};

// The sender is a plain ICoreWebView2, although the event is registered through ICoreWebView2_4.
struct ICoreWebView2DownloadStartingEventHandler {
  using Vtbl =
      HandlerVtbl<ICoreWebView2DownloadStartingEventHandler, ICoreWebView2*, ICoreWebView2DownloadStartingEventArgs*>;
  static constexpr GUID kIid = {0xefedc989, 0xc396, 0x41ca, {0x83, 0xf7, 0x07, 0xf8, 0x45, 0xa5, 0x57, 0x24}};
  const Vtbl* lpVtbl;
};

struct ICoreWebView2ClearBrowsingDataCompletedHandler {
  using Vtbl = HandlerVtbl<ICoreWebView2ClearBrowsingDataCompletedHandler, HRESULT>;
  static constexpr GUID kIid = {0xe9710a06, 0x1d1d, 0x49b2, {0x82, 0x34, 0x22, 0x6f, 0x35, 0x84, 0x6a, 0xe5}};
  const Vtbl* lpVtbl;
};

static_assert(offsetof(ICoreWebView2ClearBrowsingDataCompletedHandler::Vtbl, Invoke) == slot(3));
static_assert(offsetof(ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler::Vtbl, Invoke) == slot(3));
static_assert(offsetof(ICoreWebView2DownloadStartingEventHandler::Vtbl, Invoke) == slot(3));
static_assert(offsetof(ICoreWebView2NavigationStartingEventHandler::Vtbl, Invoke) == slot(3));
static_assert(offsetof(ICoreWebView2NewWindowRequestedEventHandler::Vtbl, Invoke) == slot(3));
static_assert(offsetof(ICoreWebView2CreateCoreWebView2ControllerCompletedHandler::Vtbl, Invoke) == slot(3));
static_assert(offsetof(ICoreWebView2WebMessageReceivedEventHandler::Vtbl, Invoke) == slot(3));
static_assert(offsetof(ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler::Vtbl, Invoke) == slot(3));

// ---- ICoreWebView2Environment: 8 slots.
struct ICoreWebView2EnvironmentVtbl {
  HRESULT(STDMETHODCALLTYPE* QueryInterface)(ICoreWebView2Environment*, REFIID, void**);
  ULONG(STDMETHODCALLTYPE* AddRef)(ICoreWebView2Environment*);
  ULONG(STDMETHODCALLTYPE* Release)(ICoreWebView2Environment*);
  // The returned HRESULT covers only the start of the work; the controller itself arrives in the
  // handler's Invoke.
  HRESULT(STDMETHODCALLTYPE* CreateCoreWebView2Controller)
  (ICoreWebView2Environment*, HWND parentWindow, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler*);
};
struct ICoreWebView2Environment {
  static constexpr GUID kIid = {0xb96d755e, 0x0319, 0x4e92, {0xa2, 0x96, 0x23, 0x43, 0x6f, 0x46, 0xa1, 0xfc}};
  const ICoreWebView2EnvironmentVtbl* lpVtbl;
};
static_assert(offsetof(ICoreWebView2EnvironmentVtbl, QueryInterface) == slot(0));
static_assert(offsetof(ICoreWebView2EnvironmentVtbl, Release) == slot(2));
static_assert(offsetof(ICoreWebView2EnvironmentVtbl, CreateCoreWebView2Controller) == slot(3));

// ---- ICoreWebView2Controller: 26 slots.
struct ICoreWebView2ControllerVtbl {
  HRESULT(STDMETHODCALLTYPE* QueryInterface)(ICoreWebView2Controller*, REFIID, void**);
  ULONG(STDMETHODCALLTYPE* AddRef)(ICoreWebView2Controller*);
  ULONG(STDMETHODCALLTYPE* Release)(ICoreWebView2Controller*);
  // Holds the place of one pointer. Without it put_IsVisible would move from slot 4 to slot 3, and
  // calls to it would land in the getter.
  Slot get_IsVisible;
  HRESULT(STDMETHODCALLTYPE* put_IsVisible)(ICoreWebView2Controller*, BOOL isVisible);
  Slot get_Bounds;
  // The rectangle goes by value, not by pointer as is common in Win32 calls.
  HRESULT(STDMETHODCALLTYPE* put_Bounds)(ICoreWebView2Controller*, RECT bounds);
  // Slots 7 to 11 are 11 - 7 + 1 = 5 pointers, which puts MoveFocus at 12. To name a method in
  // between, split the array and keep the total the same.
  Slot slots7to11[5];
  HRESULT(STDMETHODCALLTYPE* MoveFocus)(ICoreWebView2Controller*, MoveFocusReason reason);
  // 23 - 13 + 1 = 11 pointers, so Close lands on slot 24: byte 192 in a 64-bit build, byte 96 in a
  // 32-bit one.
  Slot slots13to23[11];
  // Closing is a step of its own: Ref only releases a reference, while this shuts the browser down
  // even if other references remain.
  HRESULT(STDMETHODCALLTYPE* Close)(ICoreWebView2Controller*);
  // Hands over a reference. Receiving it through Ref::put makes sure it is released again.
  HRESULT(STDMETHODCALLTYPE* get_CoreWebView2)(ICoreWebView2Controller*, ICoreWebView2** coreWebView2);
};
struct ICoreWebView2Controller {
  const ICoreWebView2ControllerVtbl* lpVtbl;
};
static_assert(offsetof(ICoreWebView2ControllerVtbl, AddRef) == slot(1));
static_assert(offsetof(ICoreWebView2ControllerVtbl, Release) == slot(2));
static_assert(offsetof(ICoreWebView2ControllerVtbl, put_IsVisible) == slot(4));
static_assert(offsetof(ICoreWebView2ControllerVtbl, put_Bounds) == slot(6));
static_assert(offsetof(ICoreWebView2ControllerVtbl, MoveFocus) == slot(12));
static_assert(offsetof(ICoreWebView2ControllerVtbl, Close) == slot(24));
static_assert(offsetof(ICoreWebView2ControllerVtbl, get_CoreWebView2) == slot(25));

// ---- ICoreWebView2: 61 slots; named up to the highest one we call.
struct ICoreWebView2Vtbl {
  HRESULT(STDMETHODCALLTYPE* QueryInterface)(ICoreWebView2*, REFIID, void**);
  ULONG(STDMETHODCALLTYPE* AddRef)(ICoreWebView2*);
  ULONG(STDMETHODCALLTYPE* Release)(ICoreWebView2*);
  // Also hands over a reference that the caller has to release.
  HRESULT(STDMETHODCALLTYPE* get_Settings)(ICoreWebView2*, ICoreWebView2Settings** settings);
  Slot get_Source;
  // Success means that the navigation was started, not that the page has loaded.
  HRESULT(STDMETHODCALLTYPE* Navigate)(ICoreWebView2*, LPCWSTR uri);
  Slot NavigateToString;
  HRESULT(STDMETHODCALLTYPE* add_NavigationStarting)
  (ICoreWebView2*, ICoreWebView2NavigationStartingEventHandler*, EventRegistrationToken* token);
  // 26 - 8 + 1 = 19 pointers between add_NavigationStarting at 7 and the next named method at 27.
  Slot slots8to26[19];
  // Applies to documents created afterwards, not to the one already showing, so a script meant for
  // the first page has to be added before Navigate.
  HRESULT(STDMETHODCALLTYPE* AddScriptToExecuteOnDocumentCreated)
  (ICoreWebView2*, LPCWSTR javaScript, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler*);
  Slot slots28to31[4];
  // The text must be valid JSON; a plain string has to be quoted and escaped before it is sent
  // this way.
  HRESULT(STDMETHODCALLTYPE* PostWebMessageAsJson)(ICoreWebView2*, LPCWSTR webMessageAsJson);
  Slot PostWebMessageAsString;
  HRESULT(STDMETHODCALLTYPE* add_WebMessageReceived)
  (ICoreWebView2*, ICoreWebView2WebMessageReceivedEventHandler*, EventRegistrationToken* token);
  // 43 - 35 + 1 = 9 pointers, so the last named method is at 44. The runtime's table goes on to
  // slot 60. Stopping early does no harm, because the table is only read through the pointer in
  // lpVtbl and its size plays no part.
  Slot slots35to43[9];
  HRESULT(STDMETHODCALLTYPE* add_NewWindowRequested)
  (ICoreWebView2*, ICoreWebView2NewWindowRequestedEventHandler*, EventRegistrationToken* token);
};
struct ICoreWebView2 {
  const ICoreWebView2Vtbl* lpVtbl;
};
static_assert(offsetof(ICoreWebView2Vtbl, Release) == slot(2));
static_assert(offsetof(ICoreWebView2Vtbl, get_Settings) == slot(3));
static_assert(offsetof(ICoreWebView2Vtbl, Navigate) == slot(5));
static_assert(offsetof(ICoreWebView2Vtbl, add_NavigationStarting) == slot(7));
static_assert(offsetof(ICoreWebView2Vtbl, AddScriptToExecuteOnDocumentCreated) == slot(27));
static_assert(offsetof(ICoreWebView2Vtbl, PostWebMessageAsJson) == slot(32));
static_assert(offsetof(ICoreWebView2Vtbl, add_WebMessageReceived) == slot(34));
static_assert(offsetof(ICoreWebView2Vtbl, add_NewWindowRequested) == slot(44));

// ---- ICoreWebView2_4: ICoreWebView2's 61 slots, ICoreWebView2_2's 7 (61–67), ICoreWebView2_3's 5
// (68–72), then its own 4 (73–76); had through QueryInterface on the ICoreWebView2.
// NOLINTNEXTLINE(readability-identifier-naming): the runtime's own interface name
struct ICoreWebView2_4Vtbl {
  // The IUnknown methods are declared again because these C-style tables do not inherit, and each
  // takes its own interface as the first parameter.
  HRESULT(STDMETHODCALLTYPE* QueryInterface)(ICoreWebView2_4*, REFIID, void**);
  ULONG(STDMETHODCALLTYPE* AddRef)(ICoreWebView2_4*);
  ULONG(STDMETHODCALLTYPE* Release)(ICoreWebView2_4*);
  // Covers the rest of ICoreWebView2 (3–60, 58 slots), the two interfaces after it (61–72, 12
  // slots) and the first two methods of this one (73 and 74): 58 + 12 + 2 = 72.
  Slot slots3to74[72];
  HRESULT(STDMETHODCALLTYPE* add_DownloadStarting)
  (ICoreWebView2_4*, ICoreWebView2DownloadStartingEventHandler*, EventRegistrationToken* token);
};
struct ICoreWebView2_4 {
  // The id to pass to QueryInterface. A runtime that lacks this interface answers E_NOINTERFACE,
  // so a caller must check the result before registering for downloads.
  static constexpr GUID kIid = {0x20d02d59, 0x6df2, 0x42dc, {0xbd, 0x06, 0xf9, 0x8a, 0x69, 0x4b, 0x13, 0x02}};
  const ICoreWebView2_4Vtbl* lpVtbl;
};
static_assert(offsetof(ICoreWebView2_4Vtbl, Release) == slot(2));
// Third of this interface's own four methods: 73 + 2 = 75.
static_assert(offsetof(ICoreWebView2_4Vtbl, add_DownloadStarting) == slot(75));

// ---- ICoreWebView2_13: the web view's versions up to _12 take slots 0-104, then get_Profile at 105;
// had through QueryInterface on the ICoreWebView2.
// NOLINTNEXTLINE(readability-identifier-naming): the runtime's own interface name
struct ICoreWebView2_13Vtbl {
  HRESULT(STDMETHODCALLTYPE* QueryInterface)(ICoreWebView2_13*, REFIID, void**);
  ULONG(STDMETHODCALLTYPE* AddRef)(ICoreWebView2_13*);
  ULONG(STDMETHODCALLTYPE* Release)(ICoreWebView2_13*);
  Slot slots3to104[102];
  // The profile comes AddRef'd.
  HRESULT(STDMETHODCALLTYPE* get_Profile)(ICoreWebView2_13*, ICoreWebView2Profile** profile);
};
struct ICoreWebView2_13 {
  static constexpr GUID kIid = {0xf75f09a8, 0x667e, 0x4983, {0x88, 0xd6, 0xc8, 0x77, 0x3f, 0x31, 0x5e, 0x84}};
  const ICoreWebView2_13Vtbl* lpVtbl;
};
static_assert(offsetof(ICoreWebView2_13Vtbl, Release) == slot(2));
static_assert(offsetof(ICoreWebView2_13Vtbl, get_Profile) == slot(105));

// ---- ICoreWebView2Profile (10 slots, none called but QueryInterface) and ICoreWebView2Profile2,
// which adds ClearBrowsingData at 10 (asynchronous: the handler gets its HRESULT).
struct ICoreWebView2ProfileVtbl {
  HRESULT(STDMETHODCALLTYPE* QueryInterface)(ICoreWebView2Profile*, REFIID, void**);
  ULONG(STDMETHODCALLTYPE* AddRef)(ICoreWebView2Profile*);
  ULONG(STDMETHODCALLTYPE* Release)(ICoreWebView2Profile*);
};
struct ICoreWebView2Profile {
  const ICoreWebView2ProfileVtbl* lpVtbl;
};
// The kinds ClearBrowsingData takes, a bit set (COREWEBVIEW2_BROWSING_DATA_KINDS, a 32-bit enum).
constexpr std::int32_t kBrowsingDataGeneralAutofill = 1 << 10;
constexpr std::int32_t kBrowsingDataPasswordAutosave = 1 << 11;
struct ICoreWebView2Profile2Vtbl {
  HRESULT(STDMETHODCALLTYPE* QueryInterface)(ICoreWebView2Profile2*, REFIID, void**);
  ULONG(STDMETHODCALLTYPE* AddRef)(ICoreWebView2Profile2*);
  ULONG(STDMETHODCALLTYPE* Release)(ICoreWebView2Profile2*);
  Slot slots3to9[7];
  HRESULT(STDMETHODCALLTYPE* ClearBrowsingData)
  (ICoreWebView2Profile2*, std::int32_t dataKinds, ICoreWebView2ClearBrowsingDataCompletedHandler* handler);
};
struct ICoreWebView2Profile2 {
  static constexpr GUID kIid = {0xfa740d4b, 0x5eae, 0x4344, {0xa8, 0xad, 0x74, 0xbe, 0x31, 0x92, 0x53, 0x97}};
  const ICoreWebView2Profile2Vtbl* lpVtbl;
};
static_assert(offsetof(ICoreWebView2Profile2Vtbl, Release) == slot(2));
static_assert(offsetof(ICoreWebView2Profile2Vtbl, ClearBrowsingData) == slot(10));

// ---- ICoreWebView2Settings: 21 slots (0-20); named up to the highest one we call.
struct ICoreWebView2SettingsVtbl {
  HRESULT(STDMETHODCALLTYPE* QueryInterface)(ICoreWebView2Settings*, REFIID, void**);
  ULONG(STDMETHODCALLTYPE* AddRef)(ICoreWebView2Settings*);
  ULONG(STDMETHODCALLTYPE* Release)(ICoreWebView2Settings*);
  Slot get_IsScriptEnabled;
  HRESULT(STDMETHODCALLTYPE* put_IsScriptEnabled)(ICoreWebView2Settings*, BOOL);
  Slot get_IsWebMessageEnabled;
  HRESULT(STDMETHODCALLTYPE* put_IsWebMessageEnabled)(ICoreWebView2Settings*, BOOL);
  Slot get_AreDefaultScriptDialogsEnabled;
  HRESULT(STDMETHODCALLTYPE* put_AreDefaultScriptDialogsEnabled)(ICoreWebView2Settings*, BOOL);
  Slot get_IsStatusBarEnabled;
  HRESULT(STDMETHODCALLTYPE* put_IsStatusBarEnabled)(ICoreWebView2Settings*, BOOL);
  Slot get_AreDevToolsEnabled;
  HRESULT(STDMETHODCALLTYPE* put_AreDevToolsEnabled)(ICoreWebView2Settings*, BOOL);
  Slot get_AreDefaultContextMenusEnabled;
  HRESULT(STDMETHODCALLTYPE* put_AreDefaultContextMenusEnabled)(ICoreWebView2Settings*, BOOL);
  Slot get_AreHostObjectsAllowed;
  Slot put_AreHostObjectsAllowed;
  Slot get_IsZoomControlEnabled;
  // Off: neither Ctrl with the wheel, Ctrl+plus/minus nor a pinch on a touchpad zooms the page.
  HRESULT(STDMETHODCALLTYPE* put_IsZoomControlEnabled)(ICoreWebView2Settings*, BOOL);
};
struct ICoreWebView2Settings {
  const ICoreWebView2SettingsVtbl* lpVtbl;
};
static_assert(offsetof(ICoreWebView2SettingsVtbl, Release) == slot(2));
static_assert(offsetof(ICoreWebView2SettingsVtbl, put_IsScriptEnabled) == slot(4));
static_assert(offsetof(ICoreWebView2SettingsVtbl, put_IsWebMessageEnabled) == slot(6));
static_assert(offsetof(ICoreWebView2SettingsVtbl, put_AreDefaultScriptDialogsEnabled) == slot(8));
static_assert(offsetof(ICoreWebView2SettingsVtbl, put_IsStatusBarEnabled) == slot(10));
static_assert(offsetof(ICoreWebView2SettingsVtbl, put_AreDevToolsEnabled) == slot(12));
static_assert(offsetof(ICoreWebView2SettingsVtbl, put_AreDefaultContextMenusEnabled) == slot(14));
static_assert(offsetof(ICoreWebView2SettingsVtbl, put_IsZoomControlEnabled) == slot(18));

// ---- ICoreWebView2Settings6 and its bases, had through QueryInterface on the settings: each version
// derives from the one before and adds its own slots after them (Settings2: UserAgent 21/22;
// Settings3: AreBrowserAcceleratorKeysEnabled 23/24, runtime 1.0.864.35; Settings4:
// IsPasswordAutosaveEnabled 25/26, IsGeneralAutofillEnabled 27/28, 1.0.902.49; Settings5:
// IsPinchZoomEnabled 29/30, 1.0.902.49; Settings6: IsSwipeNavigationEnabled 31/32). Pinch zoom,
// swipe and the settings of Settings itself apply from the next navigation, autofill at once.
// Settings itself ends with IsBuiltInErrorPageEnabled 19/20. Each version's vtable begins with the one
// before, so this one vtable serves them all: through a pointer asked for by a version's IID, only
// that version's slots and those before it are called.
struct ICoreWebView2Settings6Vtbl {
  HRESULT(STDMETHODCALLTYPE* QueryInterface)(ICoreWebView2Settings6*, REFIID, void**);
  ULONG(STDMETHODCALLTYPE* AddRef)(ICoreWebView2Settings6*);
  ULONG(STDMETHODCALLTYPE* Release)(ICoreWebView2Settings6*);
  Slot slots3to23[21];
  HRESULT(STDMETHODCALLTYPE* put_AreBrowserAcceleratorKeysEnabled)(ICoreWebView2Settings6*, BOOL);
  Slot get_IsPasswordAutosaveEnabled;
  HRESULT(STDMETHODCALLTYPE* put_IsPasswordAutosaveEnabled)(ICoreWebView2Settings6*, BOOL);
  Slot get_IsGeneralAutofillEnabled;
  HRESULT(STDMETHODCALLTYPE* put_IsGeneralAutofillEnabled)(ICoreWebView2Settings6*, BOOL);
  Slot get_IsPinchZoomEnabled;
  HRESULT(STDMETHODCALLTYPE* put_IsPinchZoomEnabled)(ICoreWebView2Settings6*, BOOL);
  Slot get_IsSwipeNavigationEnabled;
  HRESULT(STDMETHODCALLTYPE* put_IsSwipeNavigationEnabled)(ICoreWebView2Settings6*, BOOL);
};
struct ICoreWebView2Settings6 {
  const ICoreWebView2Settings6Vtbl* lpVtbl;
};
// The IIDs of the settings' versions that hold the slots we call.
constexpr GUID kIidSettings3 = {0xfdb5ab74, 0xaf33, 0x4854, {0x84, 0xf0, 0x0a, 0x63, 0x1d, 0xeb, 0x5e, 0xba}};
constexpr GUID kIidSettings4 = {0xcb56846c, 0x4168, 0x4d53, {0xb0, 0x4f, 0x03, 0xb6, 0xd6, 0x79, 0x6f, 0xf2}};
constexpr GUID kIidSettings5 = {0x183e7052, 0x1d03, 0x43a0, {0xab, 0x99, 0x98, 0xe0, 0x43, 0xb6, 0x6b, 0x39}};
constexpr GUID kIidSettings6 = {0x11cb3acd, 0x9bc8, 0x43b8, {0x83, 0xbf, 0xf4, 0x07, 0x53, 0x71, 0x4f, 0x87}};
static_assert(offsetof(ICoreWebView2Settings6Vtbl, Release) == slot(2));
static_assert(offsetof(ICoreWebView2Settings6Vtbl, put_AreBrowserAcceleratorKeysEnabled) == slot(24));
static_assert(offsetof(ICoreWebView2Settings6Vtbl, put_IsPasswordAutosaveEnabled) == slot(26));
static_assert(offsetof(ICoreWebView2Settings6Vtbl, put_IsGeneralAutofillEnabled) == slot(28));
static_assert(offsetof(ICoreWebView2Settings6Vtbl, put_IsPinchZoomEnabled) == slot(30));
static_assert(offsetof(ICoreWebView2Settings6Vtbl, put_IsSwipeNavigationEnabled) == slot(32));

// ---- ICoreWebView2Controller4: the controller's 26 slots, Controller2's 2 (26-27), Controller3's 8
// (28-35), then AllowExternalDrop 36/37 (runtime 1.0.1185.39; the default is TRUE). Had through
// QueryInterface on the controller.
struct ICoreWebView2Controller4Vtbl {
  HRESULT(STDMETHODCALLTYPE* QueryInterface)(ICoreWebView2Controller4*, REFIID, void**);
  ULONG(STDMETHODCALLTYPE* AddRef)(ICoreWebView2Controller4*);
  ULONG(STDMETHODCALLTYPE* Release)(ICoreWebView2Controller4*);
  Slot slots3to36[34];
  HRESULT(STDMETHODCALLTYPE* put_AllowExternalDrop)(ICoreWebView2Controller4*, BOOL);
};
struct ICoreWebView2Controller4 {
  static constexpr GUID kIid = {0x97d418d5, 0xa426, 0x4e49, {0xa1, 0x51, 0xe1, 0xa1, 0x0f, 0x32, 0x7d, 0x9e}};
  const ICoreWebView2Controller4Vtbl* lpVtbl;
};
static_assert(offsetof(ICoreWebView2Controller4Vtbl, Release) == slot(2));
static_assert(offsetof(ICoreWebView2Controller4Vtbl, put_AllowExternalDrop) == slot(37));

// ---- ICoreWebView2WebMessageReceivedEventArgs: 6 slots.
struct ICoreWebView2WebMessageReceivedEventArgsVtbl {
  HRESULT(STDMETHODCALLTYPE* QueryInterface)(ICoreWebView2WebMessageReceivedEventArgs*, REFIID, void**);
  ULONG(STDMETHODCALLTYPE* AddRef)(ICoreWebView2WebMessageReceivedEventArgs*);
  ULONG(STDMETHODCALLTYPE* Release)(ICoreWebView2WebMessageReceivedEventArgs*);
  // Out-strings are allocated by the callee; free them with CoTaskMemFree.
  HRESULT(STDMETHODCALLTYPE* get_Source)(ICoreWebView2WebMessageReceivedEventArgs*, LPWSTR* source);
  // Keeps TryGetWebMessageAsString at slot 5, after get_Source at 3.
  Slot get_WebMessageAsJson;
  // E_INVALIDARG when the page posted something other than a string.
  HRESULT(STDMETHODCALLTYPE* TryGetWebMessageAsString)(ICoreWebView2WebMessageReceivedEventArgs*, LPWSTR* text);
};
struct ICoreWebView2WebMessageReceivedEventArgs {
  const ICoreWebView2WebMessageReceivedEventArgsVtbl* lpVtbl;
};
static_assert(offsetof(ICoreWebView2WebMessageReceivedEventArgsVtbl, get_Source) == slot(3));
static_assert(offsetof(ICoreWebView2WebMessageReceivedEventArgsVtbl, TryGetWebMessageAsString) == slot(5));

// ---- ICoreWebView2NavigationStartingEventArgs: 10 slots; named up to the highest one we call.
struct ICoreWebView2NavigationStartingEventArgsVtbl {
  HRESULT(STDMETHODCALLTYPE* QueryInterface)(ICoreWebView2NavigationStartingEventArgs*, REFIID, void**);
  ULONG(STDMETHODCALLTYPE* AddRef)(ICoreWebView2NavigationStartingEventArgs*);
  ULONG(STDMETHODCALLTYPE* Release)(ICoreWebView2NavigationStartingEventArgs*);
  // Free the string with CoTaskMemFree.
  HRESULT(STDMETHODCALLTYPE* get_Uri)(ICoreWebView2NavigationStartingEventArgs*, LPWSTR* uri);
  // 7 - 4 + 1 = 4 pointers, so put_Cancel lands on slot 8.
  Slot slots4to7[4];
  // Has to be called while the Invoke that received these arguments is still running; afterwards
  // the navigation has gone ahead.
  HRESULT(STDMETHODCALLTYPE* put_Cancel)(ICoreWebView2NavigationStartingEventArgs*, BOOL cancel);
};
struct ICoreWebView2NavigationStartingEventArgs {
  const ICoreWebView2NavigationStartingEventArgsVtbl* lpVtbl;
};
static_assert(offsetof(ICoreWebView2NavigationStartingEventArgsVtbl, get_Uri) == slot(3));
static_assert(offsetof(ICoreWebView2NavigationStartingEventArgsVtbl, put_Cancel) == slot(8));

// ---- ICoreWebView2NewWindowRequestedEventArgs: 11 slots; named up to the highest one we call.
struct ICoreWebView2NewWindowRequestedEventArgsVtbl {
  HRESULT(STDMETHODCALLTYPE* QueryInterface)(ICoreWebView2NewWindowRequestedEventArgs*, REFIID, void**);
  ULONG(STDMETHODCALLTYPE* AddRef)(ICoreWebView2NewWindowRequestedEventArgs*);
  ULONG(STDMETHODCALLTYPE* Release)(ICoreWebView2NewWindowRequestedEventArgs*);
  // Free the string with CoTaskMemFree.
  HRESULT(STDMETHODCALLTYPE* get_Uri)(ICoreWebView2NewWindowRequestedEventArgs*, LPWSTR* uri);
  // The setter comes before the getter here, the other way round from the settings table. The two
  // take slots 4 and 5 and leave 6 for put_Handled.
  Slot put_NewWindow;
  Slot get_NewWindow;
  // Handled without a new window: no window opens at all.
  HRESULT(STDMETHODCALLTYPE* put_Handled)(ICoreWebView2NewWindowRequestedEventArgs*, BOOL handled);
};
struct ICoreWebView2NewWindowRequestedEventArgs {
  const ICoreWebView2NewWindowRequestedEventArgsVtbl* lpVtbl;
};
static_assert(offsetof(ICoreWebView2NewWindowRequestedEventArgsVtbl, get_Uri) == slot(3));
static_assert(offsetof(ICoreWebView2NewWindowRequestedEventArgsVtbl, put_Handled) == slot(6));

// ---- ICoreWebView2DownloadStartingEventArgs: 11 slots; named up to the highest one we call.
struct ICoreWebView2DownloadStartingEventArgsVtbl {
  HRESULT(STDMETHODCALLTYPE* QueryInterface)(ICoreWebView2DownloadStartingEventArgs*, REFIID, void**);
  ULONG(STDMETHODCALLTYPE* AddRef)(ICoreWebView2DownloadStartingEventArgs*);
  ULONG(STDMETHODCALLTYPE* Release)(ICoreWebView2DownloadStartingEventArgs*);
  // This and the next placeholder fill slots 3 and 4, ahead of put_Cancel at 5.
  Slot get_DownloadOperation;
  Slot get_Cancel;
  // Stops the download itself, whereas put_Handled below concerns only what the browser shows.
  HRESULT(STDMETHODCALLTYPE* put_Cancel)(ICoreWebView2DownloadStartingEventArgs*, BOOL cancel);
  // Three placeholders, slots 6 to 8, bring put_Handled to 9.
  Slot get_ResultFilePath;
  Slot put_ResultFilePath;
  Slot get_Handled;
  // Handled: the browser shows no download UI of its own.
  HRESULT(STDMETHODCALLTYPE* put_Handled)(ICoreWebView2DownloadStartingEventArgs*, BOOL handled);
};
struct ICoreWebView2DownloadStartingEventArgs {
  const ICoreWebView2DownloadStartingEventArgsVtbl* lpVtbl;
};
// Methods with the same name do not share a slot across interfaces: put_Cancel is at 5 here but at
// 8 for navigation, and put_Handled at 9 here but at 6 for new windows. Work out the number for
// each table separately.
static_assert(offsetof(ICoreWebView2DownloadStartingEventArgsVtbl, put_Cancel) == slot(5));
static_assert(offsetof(ICoreWebView2DownloadStartingEventArgsVtbl, put_Handled) == slot(9));

// ---- Entry points that create an environment (asynchronous: the handler receives it).
// WebView2Loader.dll: CreateCoreWebView2EnvironmentWithOptions.
using CreateEnvironmentWithOptions =
    HRESULT(STDMETHODCALLTYPE*)(PCWSTR browserExecutableFolder, PCWSTR userDataFolder, void* environmentOptions,
                                ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler);
// The runtime's EmbeddedBrowserWebView.dll: CreateWebViewEnvironmentWithOptionsInternal.
using CreateEnvironmentInternal = HRESULT(STDMETHODCALLTYPE*)(
    bool checkRunningInstance, int runtimeType, PCWSTR userDataFolder, void* environmentOptions,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler);

}  // namespace kelm::webhost::wv2
