// The least a WebKitGTK window needs to show the UI: files read straight from the build folder,
// one echoing script-message handler, automation for the benchmark driver.
// Usage: bare_window DIST_DIR [--automation]
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "shell/gtk/gobject_ptr.hpp"

namespace {

// The build folder that serve resolves every app: request against; main sets it before any request
// can arrive.
std::filesystem::path g_dist;
// Set in main once the view exists; automation_view hands this one view to the driver.
WebKitWebView* g_view = nullptr;

void serve(WebKitURISchemeRequest* request, gpointer) {
  // The request path starts with '/'. Dropping it makes operator/ append the path instead of
  // replacing the folder, so "/assets/a.js" becomes DIST_DIR/assets/a.js.
  std::filesystem::path file = g_dist / std::string(webkit_uri_scheme_request_get_path(request)).substr(1);
  // Anything that is not a regular file, such as "/" or a client-side route, is answered with
  // index.html.
  if (!std::filesystem::is_regular_file(file)) file = g_dist / "index.html";
  gchar* contents = nullptr;
  gsize length = 0;
  g_file_get_contents(file.c_str(), &contents, &length, nullptr);
  // The stream frees the contents; the holder lets go of the stream.
  const auto stream = kestrix::shell::gtk::GObjectPtr<GInputStream>::adopt(
      g_memory_input_stream_new_from_data(contents, static_cast<gssize>(length), g_free));
  // Only the extension picks the type, so every other file, index.html included, is sent as
  // text/html.
  const char* type = file.extension() == ".js"    ? "text/javascript"
                     : file.extension() == ".css" ? "text/css"
                                                   : "text/html";
  webkit_uri_scheme_request_finish(request, stream.get(), static_cast<gint64>(length), type);
}

// Replies to each "echo" message with the same value it received; TRUE tells WebKit the reply has
// been dealt with.
gboolean echo(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer) {
  webkit_script_message_reply_return_value(reply, message);
  return TRUE;
}

WebKitWebView* automation_view(WebKitAutomationSession*, gpointer) { return g_view; }

// Each session the driver starts has its create-web-view requests answered with the existing view.
void automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer) {
  g_signal_connect(session, "create-web-view", G_CALLBACK(automation_view), nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  g_dist = argv[1];
  // The flag is recognized only as the second argument.
  const bool automation = argc > 2 && std::strcmp(argv[2], "--automation") == 0;
  gtk_init(&argc, &argv);

  WebKitWebContext* context = webkit_web_context_new();
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  // Secure and CORS-enabled, app: pages count as a secure context and may fetch other app: URLs.
  webkit_security_manager_register_uri_scheme_as_secure(security, "app");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "app");
  webkit_web_context_register_uri_scheme(context, "app", serve, nullptr, nullptr);
  if (automation) {
    webkit_web_context_set_automation_allowed(context, TRUE);
    g_signal_connect(context, "automation-started", G_CALLBACK(automation_started), nullptr);
  }

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  // The name "echo" must match the detail of the signal connected next, or no handler sees the
  // messages.
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "echo", nullptr);
  g_signal_connect(content, "script-message-with-reply-received::echo", G_CALLBACK(echo), nullptr);

  g_view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                        "user-content-manager", content,
                                        "is-controlled-by-automation", automation, nullptr));
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1250, 900);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(g_view));
  // Destroying the window ends gtk_main. A page calling window.close emits "close", which destroys
  // the window and so also quits.
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  g_signal_connect_swapped(g_view, "close", G_CALLBACK(gtk_widget_destroy), window);
  gtk_widget_show_all(window);
  // serve ignores the host; only the path selects the file.
  webkit_web_view_load_uri(g_view, "app://localhost/index.html");
  gtk_main();
  return 0;
}
