// The same round trips on a bare WebKitGTK page, the baseline for bench/run-bridge.sh: no bridge
// script, no JSON layer and no task queue of ours.
//   bare_webkit_bench <url> <profile folder>
// Opens <url> (bench/bridge_page.html) in a plain web view. A message posted to the handler "bench"
// (the JSON text of a value) is answered at once by evaluating benchSettle(<that text>) in the page;
// a message to "benchReport" is printed and ends the run. Exit status 0 after a report, 2 without GTK.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

GMainLoop* loop = nullptr;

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

void onReport(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer) {
  std::printf("%s\n", messageText(result).c_str());
  g_main_loop_quit(loop);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: bare_webkit_bench <url> <profile folder>\n");
    return 64;
  }
  if (!gtk_init_check(nullptr, nullptr)) return 2;
  loop = g_main_loop_new(nullptr, FALSE);
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new("base-data-directory", argv[2],
                                                                   "base-cache-directory", argv[2], nullptr);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  WebKitWebView* view = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content, nullptr));
  g_signal_connect(content, "script-message-received::bench", G_CALLBACK(onCall), view);
  g_signal_connect(content, "script-message-received::benchReport", G_CALLBACK(onReport), nullptr);
  webkit_user_content_manager_register_script_message_handler(content, "bench");
  webkit_user_content_manager_register_script_message_handler(content, "benchReport");

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  gtk_widget_show_all(window);
  webkit_web_view_load_uri(view, argv[1]);
  g_main_loop_run(loop);
  std::fflush(stdout);
  std::_Exit(0);  // as bridge_bench: the teardown is not part of the figure
}
