/*
 * Hooks three events of a web view to keep its window on one origin and without downloads.
 * keepWindowRules() registers the navigation and new-window handlers, which ask leaveWindowFor()
 * about the address, and then refuseDownloads() adds the third. The handlers own copies of the
 * origin and hold no other state, so they can outlive the call that made them.
 */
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

// The download event belongs to ICoreWebView2_4, so a runtime that does not answer for that
// interface gives false.
bool refuseDownloads(ICoreWebView2* webview) {
  Ref<ICoreWebView2_4> webview4;
  if (FAILED(
          webview->lpVtbl->QueryInterface(webview, ICoreWebView2_4::kIid, reinterpret_cast<void**>(webview4.put()))) ||
      !webview4) {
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

}  // namespace

bool keepWindowRules(ICoreWebView2* webview, const std::string& origin) {
  auto starting =
      Handler<ICoreWebView2NavigationStartingEventHandler, ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs*>::
          make([origin](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
            if (leaveWindowFor(uriOf(args), origin)) {
              args->lpVtbl->put_Cancel(args, TRUE);
            }
            return S_OK;
          });
  auto newWindow =
      Handler<ICoreWebView2NewWindowRequestedEventHandler, ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs*>::
          make([origin](ICoreWebView2* sender, ICoreWebView2NewWindowRequestedEventArgs* args) {
            // Set before the address is looked at, so no second web view opens even when the
            // address cannot be read.
            args->lpVtbl->put_Handled(args, TRUE);
            const std::string address = uriOf(args);
            if (!leaveWindowFor(address, origin)) {
              sender->lpVtbl->Navigate(sender, wide(address).c_str());
            }
            return S_OK;
          });
  // One token serves every registration, each overwriting the last, because no handler is removed
  // singly.
  EventRegistrationToken token{};
  return SUCCEEDED(webview->lpVtbl->add_NavigationStarting(webview, starting.get(), &token)) &&
         SUCCEEDED(webview->lpVtbl->add_NewWindowRequested(webview, newWindow.get(), &token)) &&
         refuseDownloads(webview);
}

}  // namespace kelm::webhost::wv2
