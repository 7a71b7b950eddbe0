// A bare WebKitGTK page, the baseline for bench/run-bridge.sh (no bridge script, no JSON layer and
// no task queue of ours) and for bench/run-page.sh (a plain window showing a page).
//   bare_webkit_bench <url> <profile folder> [retry]
// Opens <url> (bench/bridge_page.html, bench/paint_app) in a plain web view as large as the screen. A message posted to
// the handler "bench" (the JSON text of a value) is answered at once by evaluating benchSettle(<that text>) in the
// page; a message to "benchReport" is printed and ends the run. With "retry", a load that fails (a server not listening
// yet) is tried again 10 ms later. Exit status 0 after a report, 2 without GTK.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

GMainLoop* loop = nullptr;
const char* address = nullptr;

std::string messageText(WebKitJavascriptResult* result) {
  char* text = jsc_value_to_string(webkit_javascript_result_get_js_value(result));
  std::string out = text;
  g_free(text);
  return out;
}

void onCall(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer view) {
  const std::string script = "benchSettle(" + messageText(result) + ")";
  webkit_web_view_evaluate_javascript(WEBKIT_WEB_VIEW(view), script.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
                                      nullptr);
}

gboolean reload(gpointer view) {
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), address);
  return G_SOURCE_REMOVE;
}

gboolean onLoadFailed(WebKitWebView* view, WebKitLoadEvent, gchar*, GError*, gpointer) {
  g_timeout_add(10, reload, view);
  return TRUE;  // no error page: the next try replaces it
}

void onReport(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer) {
  std::printf("%s\n", messageText(result).c_str());
  g_main_loop_quit(loop);
}

}  // namespace

int main(int argc, char** argv) {
  const bool retry = argc == 4 && std::string(argv[3]) == "retry";
  if (argc != 3 && !retry) {
    std::fprintf(stderr, "usage: bare_webkit_bench <url> <profile folder> [retry]\n");
    return 64;
  }
  if (!gtk_init_check(nullptr, nullptr)) return 2;
  loop = g_main_loop_new(nullptr, FALSE);
  WebKitWebsiteDataManager* data =
      webkit_website_data_manager_new("base-data-directory", argv[2], "base-cache-directory", argv[2], nullptr);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  WebKitWebView* view = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content, nullptr));
  g_signal_connect(content, "script-message-received::bench", G_CALLBACK(onCall), view);
  g_signal_connect(content, "script-message-received::benchReport", G_CALLBACK(onReport), nullptr);
  webkit_user_content_manager_register_script_message_handler(content, "bench");
  webkit_user_content_manager_register_script_message_handler(content, "benchReport");
  if (retry) g_signal_connect(view, "load-failed", G_CALLBACK(onLoadFailed), nullptr);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  // The size of the screen, as the launcher's maximised window: the paint of the first frame grows
  // with the area.
  GdkRectangle screen{0, 0, 800, 600};
  if (GdkMonitor* monitor = gdk_display_get_monitor(gdk_display_get_default(), 0)) {
    gdk_monitor_get_geometry(monitor, &screen);
  }
  gtk_window_set_default_size(GTK_WINDOW(window), screen.width, screen.height);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  gtk_widget_show_all(window);
  address = argv[1];
  webkit_web_view_load_uri(view, address);
  g_main_loop_run(loop);
  std::fflush(stdout);
  std::_Exit(0);  // as bridge_bench: the teardown is not part of the figure
}
