#include "webhost/webview2/window_rules.h"

#include <objbase.h>

#include "webhost/navigation.h"
#include "webhost/webview2/com.h"

namespace kelm::webhost::wv2 {
namespace {

using os::win::narrow;
using os::win::wide;

// The address of a navigation's or new-window request's arguments; "" when it cannot be read.
template <class Args>
std::string uriOf(Args* args) {
  LPWSTR uri = nullptr;
  std::string address;
  if (SUCCEEDED(args->lpVtbl->get_Uri(args, &uri)) && uri) {
    address = narrow(uri);
  }
  // The string is the caller's to free, and null is accepted, so a failed read takes the same way
  // out.
  CoTaskMemFree(uri);
  return address;
}

// The object's interface `iid`, null when it has none (a runtime older than the interface): a failed
// QueryInterface leaves its out-pointer null.
template <class Interface, class Object>
Ref<Interface> ask(Object* object, const GUID& iid) {
  Ref<Interface> asked;
  (void)object->lpVtbl->QueryInterface(object, iid, reinterpret_cast<void**>(asked.put()));
  return asked;
}

bool refuseDownloads(ICoreWebView2* webview) {
  const auto webview4 = ask<ICoreWebView2_4>(webview, ICoreWebView2_4::kIid);
  if (!webview4) {
    return false;
  }
  auto starting =
      Handler<ICoreWebView2DownloadStartingEventHandler, ICoreWebView2*, ICoreWebView2DownloadStartingEventArgs*>::make(
          [](ICoreWebView2*, ICoreWebView2DownloadStartingEventArgs* args) {
            args->lpVtbl->put_Cancel(args, TRUE);
            args->lpVtbl->put_Handled(args, TRUE);
            return S_OK;
          });
  EventRegistrationToken token{};
  return SUCCEEDED(webview4.get()->lpVtbl->add_DownloadStarting(webview4.get(), starting.get(), &token));
}

// Clears the form data and passwords the profile holds (saved before these settings were off): false
// when the runtime cannot.
bool clearSavedFormData(ICoreWebView2* webview) {
  const auto webview13 = ask<ICoreWebView2_13>(webview, ICoreWebView2_13::kIid);
  Ref<ICoreWebView2Profile> profile;
  if (!webview13 || FAILED(webview13.get()->lpVtbl->get_Profile(webview13.get(), profile.put())) || !profile) {
    return false;
  }
  const auto profile2 = ask<ICoreWebView2Profile2>(profile.get(), ICoreWebView2Profile2::kIid);
  if (!profile2) {
    return false;
  }
  auto done = Handler<ICoreWebView2ClearBrowsingDataCompletedHandler, HRESULT>::make([](HRESULT) { return S_OK; });
  return SUCCEEDED(profile2.get()->lpVtbl->ClearBrowsingData(
      profile2.get(), kBrowsingDataGeneralAutofill | kBrowsingDataPasswordAutosave, done.get()));
}

// Turns off what a browser gives its user over the page; what this runtime cannot turn off is logged.
void lockForPublic(ICoreWebView2Controller* controller, ICoreWebView2* webview, ICoreWebView2Settings* settings,
                   const std::function<void(std::string_view)>& log) {
  const auto missing = [&log](std::string_view what) {
    if (log) {
      log("window: this WebView2 runtime cannot turn off " + std::string(what) + "; left on");
    }
  };
  struct Step {
    const GUID& iid;
    std::string_view what;
    void (*turnOff)(ICoreWebView2Settings6*);
  };
  static constexpr Step kSteps[] = {
      {kIidSettings3, "the browser's accelerator keys",
       [](ICoreWebView2Settings6* s) { s->lpVtbl->put_AreBrowserAcceleratorKeysEnabled(s, FALSE); }},
      {kIidSettings4, "password saving and general autofill",
       [](ICoreWebView2Settings6* s) {
         s->lpVtbl->put_IsPasswordAutosaveEnabled(s, FALSE);
         s->lpVtbl->put_IsGeneralAutofillEnabled(s, FALSE);
       }},
      {kIidSettings5, "pinch zoom", [](ICoreWebView2Settings6* s) { s->lpVtbl->put_IsPinchZoomEnabled(s, FALSE); }},
      {kIidSettings6, "swipe navigation",
       [](ICoreWebView2Settings6* s) { s->lpVtbl->put_IsSwipeNavigationEnabled(s, FALSE); }},
  };
  for (const Step& step : kSteps) {
    if (const auto later = ask<ICoreWebView2Settings6>(settings, step.iid)) {
      step.turnOff(later.get());
    } else {
      missing(step.what);
    }
  }
  if (const auto controller4 = ask<ICoreWebView2Controller4>(controller, ICoreWebView2Controller4::kIid)) {
    controller4.get()->lpVtbl->put_AllowExternalDrop(controller4.get(), FALSE);
  } else {
    missing("drops from outside");
  }
  if (!clearSavedFormData(webview) && log) {
    log("window: this WebView2 runtime cannot clear the form data and passwords saved before");
  }
}

}  // namespace

void setBrowserFeatures(ICoreWebView2Controller* controller, ICoreWebView2* webview, ICoreWebView2Settings* settings,
                        bool devMode, bool forPublic, const std::function<void(std::string_view)>& log) {
  settings->lpVtbl->put_IsScriptEnabled(settings, TRUE);
  settings->lpVtbl->put_IsWebMessageEnabled(settings, TRUE);
  settings->lpVtbl->put_AreDefaultScriptDialogsEnabled(settings, TRUE);
  settings->lpVtbl->put_IsStatusBarEnabled(settings, FALSE);
  settings->lpVtbl->put_AreDevToolsEnabled(settings, devMode);
  settings->lpVtbl->put_AreDefaultContextMenusEnabled(settings, devMode);
  if (forPublic) {
    settings->lpVtbl->put_IsZoomControlEnabled(settings, FALSE);
    lockForPublic(controller, webview, settings, log);
  }
}

bool keepWindowRules(ICoreWebView2* webview, const Confinement& window) {
  auto starting =
      Handler<ICoreWebView2NavigationStartingEventHandler, ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs*>::
          make([window](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
            if (leaveWindowFor(uriOf(args), window)) {
              args->lpVtbl->put_Cancel(args, TRUE);
            }
            return S_OK;
          });
  auto newWindow =
      Handler<ICoreWebView2NewWindowRequestedEventHandler, ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs*>::
          make([window](ICoreWebView2* sender, ICoreWebView2NewWindowRequestedEventArgs* args) {
            args->lpVtbl->put_Handled(args, TRUE);
            const std::string address = uriOf(args);
            if (!leaveWindowFor(address, window)) {
              sender->lpVtbl->Navigate(sender, wide(address).c_str());
            }
            return S_OK;
          });
  EventRegistrationToken token{};
  return SUCCEEDED(webview->lpVtbl->add_NavigationStarting(webview, starting.get(), &token)) &&
         SUCCEEDED(webview->lpVtbl->add_NewWindowRequested(webview, newWindow.get(), &token)) &&
         refuseDownloads(webview);
}

}  // namespace kelm::webhost::wv2
