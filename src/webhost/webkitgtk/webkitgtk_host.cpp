// The web view host on WebKitGTK 4.1 (GTK 3): a GtkWindow holding one WebKitWebView, run by the
// window thread's one GMainLoop on the default main context. Built as the window module
// (webhost/webkitgtk/module.h); the window thread is the one that creates the first host.
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <map>
#include <memory>
#include <string>
#include <utility>

#include "webhost/bridge_script.h"
#include "webhost/host.h"
#include "webhost/navigation.h"
#include "webhost/screen.h"
#include "webhost/task_queue.h"
#include "webhost/webkitgtk/module.h"
#include "webhost/webkitgtk/page_scripts.h"

namespace kelm::embedded {
// The program icon (ICO), empty when the build had none.
std::string_view windowIcon();
}  // namespace kelm::embedded

namespace kelm::webhost {
namespace {

// The application ID: the desktop groups our windows under it (WM_CLASS).
constexpr const char* kProgramName = "Halvenor.TivaraKelm";

// Runs in the page's own world, applied to the answer message as a string literal: data, never code.
// (Answers go through evaluation: WebKitGTK keeps about 200 bytes for every call of
// webkit_web_view_call_async_javascript_function, which a day of page calls adds up.) Every answer is
// a script of its own, compiled anew: one that declares no function costs the web process a good
// part less than one that does.
constexpr const char* kSettle = "window.__kelmBridge && window.__kelmBridge.settleMessage";

// Takes one reference of a GObject and releases it at the end of the scope.
template <class T>
struct GObjectRef {
  T* p;
  ~GObjectRef() {
    if (p) {
      g_object_unref(p);
    }
  }
};

void setIcon(GtkWindow* window) {
  const std::string_view icon = embedded::windowIcon();
  if (icon.empty()) {
    return;
  }
  GObjectRef<GdkPixbufLoader> loader{gdk_pixbuf_loader_new()};
  const bool read =
      gdk_pixbuf_loader_write(loader.p, reinterpret_cast<const guchar*>(icon.data()), icon.size(), nullptr);
  if (gdk_pixbuf_loader_close(loader.p, nullptr) && read) {
    if (GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.p)) {
      gtk_window_set_icon(window, pixbuf);
    }
  }
}

// The window thread's one loop, shared by every host as the thread's message queue is on Windows:
// closing or terminating any window ends the run.
struct WindowLoop {
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  bool quitRequested = false;
};

WindowLoop& windowLoop() {
  static WindowLoop loop;
  return loop;
}

// The window saves nothing: every download (a link with `download`, an address given to the
// download machinery) is cancelled as it starts, before a destination is chosen.
void refuseDownload(WebKitWebContext*, WebKitDownload* download, gpointer) { webkit_download_cancel(download); }

// One browser context per profile folder for the whole process: windows on the same folder share
// their storage as the tabs of a browser do, where two contexts would contend for its files.
WebKitWebContext* sharedContext(const std::string& dataDir) {
  static std::map<std::string, WebKitWebContext*> contexts;
  WebKitWebContext*& context = contexts[dataDir];
  if (!context && !dataDir.empty()) {
    GObjectRef<WebKitWebsiteDataManager> data{webkit_website_data_manager_new(
        "base-data-directory", dataDir.c_str(), "base-cache-directory", dataDir.c_str(), nullptr)};
    context = webkit_web_context_new_with_website_data_manager(data.p);
  } else if (!context) {
    context = webkit_web_context_new();
  }
  if (!g_signal_handler_find(context, G_SIGNAL_MATCH_FUNC, 0, 0, nullptr, reinterpret_cast<gpointer>(refuseDownload),
                             nullptr)) {
    g_signal_connect(context, "download-started", G_CALLBACK(refuseDownload), nullptr);
  }
  return context;
}

class WebKitGtkHost final : public Host {
 public:
  explicit WebKitGtkHost(const WindowOptions& options)
      : focusOnActivate_(options.focusOnActivate),
        confinement_{options.onlyOrigin, options.linksOutside, options.log},
        content_(webkit_user_content_manager_new()),
        scripts_(content_, options.onlyOrigin) {
    g_signal_connect(content_, "script-message-received::kelm", G_CALLBACK(onScriptMessage), this);

    view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", sharedContext(options.dataDir),
                                         "user-content-manager", content_, nullptr));
    webkit_settings_set_enable_developer_extras(webkit_web_view_get_settings(view_), options.devMode);
    // Every window.open reaches decide-policy, which opens no window, so none is blocked unseen.
    webkit_settings_set_javascript_can_open_windows_automatically(webkit_web_view_get_settings(view_), TRUE);
    // A document from the back-forward cache would come back with the key of a document gone: every
    // visit makes its document anew.
    webkit_settings_set_enable_page_cache(webkit_web_view_get_settings(view_), FALSE);
    if (!options.devMode) {
      g_signal_connect(view_, "context-menu", G_CALLBACK(onContextMenu), this);
    }
    g_signal_connect(view_, "load-changed", G_CALLBACK(onLoadChanged), this);
    g_signal_connect(view_, "decide-policy", G_CALLBACK(onDecidePolicy), this);
    g_signal_connect(view_, "load-failed", G_CALLBACK(onLoadFailed), this);
    g_signal_connect(view_, "create", G_CALLBACK(onCreate), this);
    if (options.forPublic) {
      lockForPublic();
    }

    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWindow* window = GTK_WINDOW(window_);
    gtk_window_set_title(window, options.title.c_str());
    gtk_window_set_default_size(window, options.width, options.height);
    if (options.centred) {
      const auto [screenWidth, screenHeight] = screenSize();
      gtk_window_move(window, (screenWidth - options.width) / 2, (screenHeight - options.height) / 2);
    }
    setIcon(window);
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
    g_signal_connect(window_, "destroy", G_CALLBACK(onDestroyed), this);
    g_signal_connect(window_, "notify::is-active", G_CALLBACK(onActiveChanged), this);
    // Hidden until showMaximized(), but with its X window already there for nativeHandle().
    gtk_widget_show(GTK_WIDGET(view_));
    gtk_widget_realize(window_);
  }

  ~WebKitGtkHost() override {
    destroy();
    g_object_unref(content_);
  }

  void setMessageHandler(MessageHandler handler) override { handler_ = std::move(handler); }

  void addBinding(std::string_view name, std::string_view secret) override { scripts_.add(name, secret); }

  void navigate(std::string_view url) override {
    if (view_) {
      webkit_web_view_load_uri(view_, std::string(url).c_str());
    }
  }

  std::intptr_t nativeHandle() const override {
    GdkWindow* window = window_ ? gtk_widget_get_window(window_) : nullptr;
    if (!window || !GDK_IS_X11_WINDOW(window)) {
      return 0;
    }
    return static_cast<std::intptr_t>(gdk_x11_window_get_xid(window));
  }

  void showMaximized() override {
    if (window_) {
      gtk_window_maximize(GTK_WINDOW(window_));
      gtk_window_present(GTK_WINDOW(window_));
    }
  }

  void bringToFront() override {
    if (window_) {
      gtk_window_present(GTK_WINDOW(window_));
    }
  }

  bool isOpen() const override { return window_ != nullptr; }

  void run() override {
    WindowLoop& loop = windowLoop();
    if (!loop.quitRequested && window_) {
      g_main_loop_run(loop.loop);
    }
    loop.quitRequested = false;
  }

  bool dispatch(std::function<void()> task) override {
    if (!tasks_->push(std::move(task))) {
      return false;
    }
    // The source keeps the queue alive by itself, so it never touches a destroyed host.
    g_idle_add_full(G_PRIORITY_DEFAULT, runTasks, new std::shared_ptr<TaskQueue>(tasks_), forgetQueue);
    return true;
  }

  void terminate() override {
    WindowLoop& loop = windowLoop();
    loop.quitRequested = true;
    g_main_loop_quit(loop.loop);
  }

  void resolve(std::string_view id, std::string_view answerJson) override {
    const auto message = answerMessage(id, answerJson);
    if (!message || !view_) {
      return;
    }
    const std::string script = scriptCall(kSettle, {*message});
    webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
  }

  void destroy() override {
    tasks_->close();
    if (window_) {
      destroying_ = true;           // ours, not the user's: the loop goes on for the other windows
      gtk_widget_destroy(window_);  // onDestroyed clears the pointers
    }
  }

 private:
  // A message comes from the relay of a top document of the window's origin, the one world that has
  // the channel: one string, the key of its document, the origin of its document and the request,
  // each of the first two ended by a line feed (one string crosses to this process for less than an
  // array of three). Keys of documents gone are refused.
  static void onScriptMessage(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
    auto* self = static_cast<WebKitGtkHost*>(data);
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    if (!self->handler_ || !jsc_value_is_string(value)) {
      return;
    }
    char* text = jsc_value_to_string(value);
    const std::string message = text;
    g_free(text);
    const std::size_t keyEnd = message.find('\n');
    const std::size_t originEnd = keyEnd == std::string::npos ? keyEnd : message.find('\n', keyEnd + 1);
    if (originEnd == std::string::npos) {
      return;
    }
    const std::string_view all(message);
    if (self->scripts_.accepts(all.substr(0, keyEnd))) {
      self->handler_(all.substr(keyEnd + 1, originEnd - keyEnd - 1), all.substr(originEnd + 1));
    }
  }

  // A top document that got in without a response decision (about:blank, which takes the origin of
  // whoever asked for it) is replaced by the last address of the window's own.
  static void onLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    auto* self = static_cast<WebKitGtkHost*>(data);
    if (event != WEBKIT_LOAD_COMMITTED) {
      return;
    }
    self->scripts_.committed();
    const char* uri = webkit_web_view_get_uri(view);
    const std::string address = uri ? uri : "";
    if (navigationRule(address, self->confinement_.origin) == Navigation::stay) {
      self->lastOwnAddress_ = address;
    } else if (!self->lastOwnAddress_.empty()) {
      webkit_web_view_load_uri(view, self->lastOwnAddress_.c_str());
    }
  }

  // Where the window goes is decided here, from the requests themselves. New-window requests
  // (window.open, target=_blank) never make a second web view: an address of the window's origin
  // is shown in the window, others follow navigationRule. A navigation action does not tell the top
  // frame from a frame, so the top frame is held at the response for its document, before that
  // document is made: an address elsewhere (also blob: and data:) keeps the page as it was, and a
  // document of the window's origin gets a key of its own. A response the web view cannot show
  // would be saved: refused in every frame.
  static gboolean onDecidePolicy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                 gpointer data) {
    auto* self = static_cast<WebKitGtkHost*>(data);
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
      WebKitNavigationAction* action =
          webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      const std::string address = uriOf(webkit_navigation_action_get_request(action));
      if (!self->leaveFor(address)) {
        webkit_web_view_load_uri(view, address.c_str());
      }
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    if (type != WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
      return FALSE;
    }
    auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    const bool topDocument = webkit_response_policy_decision_is_main_frame_main_resource(response);
    if (!webkit_response_policy_decision_is_mime_type_supported(response) ||
        (topDocument && self->leaveFor(uriOf(webkit_response_policy_decision_get_request(response))))) {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    if (topDocument) {
      self->scripts_.renew();
    }
    webkit_policy_decision_use(decision);
    return TRUE;
  }

  // A top-level address elsewhere that gave no answer never came to its response decision: it still
  // goes where navigationRule says, and no error page is shown for it. Our own failures show theirs.
  static gboolean onLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer data) {
    auto* self = static_cast<WebKitGtkHost*>(data);
    const std::string address = uri ? uri : "";
    if (error->domain == WEBKIT_POLICY_ERROR ||
        navigationRule(address, self->confinement_.origin) == Navigation::stay) {
      return FALSE;
    }
    self->leaveFor(address);
    return TRUE;
  }

  static std::string uriOf(WebKitURIRequest* request) {
    const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
    return uri ? uri : "";
  }

  // window.open asks for a new web view here: none is made.
  static GtkWidget* onCreate(WebKitWebView* view, WebKitNavigationAction* action, gpointer data) {
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    const std::string address = uri ? uri : "";
    if (!static_cast<WebKitGtkHost*>(data)->leaveFor(address)) {
      webkit_web_view_load_uri(view, address.c_str());
    }
    return nullptr;
  }

  bool leaveFor(const std::string& address) const { return leaveWindowFor(address, confinement_); }

  // For the public, of what a browser lets its user do to a page, WebKitGTK 4.1 has these of its own:
  // drops from outside (a file or link dropped would be loaded), back and forward by touchpad swipes
  // (off by default, kept off) and zoom by a touchpad pinch. It has no zoom by keys or the wheel, no
  // history keys or buttons, and no saved form data or passwords (browsers built on it add those).
  void lockForPublic() {
    GtkWidget* view = GTK_WIDGET(view_);
    gtk_drag_dest_unset(view);
    webkit_settings_set_enable_back_forward_navigation_gestures(webkit_web_view_get_settings(view_), FALSE);
    g_signal_connect(view, "event", G_CALLBACK(onTouchpadGesture), nullptr);
  }

  // A touchpad's pinch and swipe never reach the web view; touches of a screen still do.
  static gboolean onTouchpadGesture(GtkWidget*, GdkEvent* event, gpointer) {
    return event->type == GDK_TOUCHPAD_PINCH || event->type == GDK_TOUCHPAD_SWIPE;
  }

  static gboolean onContextMenu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer) {
    return TRUE;  // handled: no menu
  }

  static void onActiveChanged(GtkWindow* window, GParamSpec*, gpointer data) {
    auto* self = static_cast<WebKitGtkHost*>(data);
    if (self->focusOnActivate_ && self->view_ && gtk_window_is_active(window)) {
      gtk_widget_grab_focus(GTK_WIDGET(self->view_));
    }
  }

  static void onDestroyed(GtkWidget*, gpointer data) {
    auto* self = static_cast<WebKitGtkHost*>(data);
    self->window_ = nullptr;
    self->view_ = nullptr;
    self->tasks_->close();
    if (!self->destroying_) {
      self->terminate();  // the user closed the window: the loop ends
    }
  }

  static gboolean runTasks(gpointer queue) {
    (*static_cast<std::shared_ptr<TaskQueue>*>(queue))->runPending();
    return G_SOURCE_REMOVE;
  }

  static void forgetQueue(gpointer queue) { delete static_cast<std::shared_ptr<TaskQueue>*>(queue); }

  bool focusOnActivate_;
  Confinement confinement_;
  bool destroying_ = false;
  WebKitUserContentManager* content_ = nullptr;
  PageScripts scripts_;
  std::string lastOwnAddress_;
  WebKitWebView* view_ = nullptr;
  GtkWidget* window_ = nullptr;
  MessageHandler handler_;
  std::shared_ptr<TaskQueue> tasks_ = std::make_shared<TaskQueue>();
};

// Opening the display and setting up GTK costs some hundred milliseconds; it is done when the first
// window or the screen size is needed, so that it does not delay the steps before (the application
// server above all).
bool gtkReady() {
  static const bool ready = [] {
    g_set_prgname(kProgramName);
    gdk_set_program_class(kProgramName);
    return gtk_init_check(nullptr, nullptr);
  }();
  return ready;
}

std::unique_ptr<Host> createHost(const WindowOptions& options) {
  if (!gtkReady()) {
    return nullptr;
  }
  return std::make_unique<WebKitGtkHost>(options);
}

}  // namespace

std::pair<int, int> reportedScreenSize() {
  GdkDisplay* display = gtkReady() ? gdk_display_get_default() : nullptr;
  GdkMonitor* monitor = display ? gdk_display_get_primary_monitor(display) : nullptr;
  if (display && !monitor) {
    monitor = gdk_display_get_monitor(display, 0);
  }
  if (!monitor) {
    return {0, 0};
  }
  GdkRectangle area{};
  gdk_monitor_get_geometry(monitor, &area);
  return {area.width, area.height};
}

}  // namespace kelm::webhost

extern "C" __attribute__((visibility("default"))) const kelm::webhost::gtk::Module* kelmWebKitGtkModule() {
  static const kelm::webhost::gtk::Module module{kelm::webhost::reportedScreenSize, kelm::webhost::createHost};
  return &module;
}
