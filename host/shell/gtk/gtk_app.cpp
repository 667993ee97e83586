#include "shell/gtk/gtk_app.hpp"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "logs/log_writer.hpp"
#include "platform/paths.hpp"
#include "shell/command_failure.hpp"
#include "shell/crash_hook.hpp"
#include "shell/dispatcher.hpp"
#include "shell/gtk/bridge_script.hpp"
#include "shell/gtk/gobject_ptr.hpp"
#include "shell/gtk/main_loop.hpp"
#include "shell/gtk/scheme_handler.hpp"
#include "text/glib_memory.hpp"

namespace kestrix::shell::gtk {
namespace {

// On exit, running commands (the page's last report) get a moment to finish; then transfers are
// asked to stop, which curl notices within about a second.
constexpr std::chrono::milliseconds kWorkSettle{1000};
constexpr std::chrono::milliseconds kWorkStopGrace{2000};
// How long a closing page may take over its beforeunload handlers.
constexpr std::chrono::milliseconds kPageCloseTimeout{1500};
// A page whose web process ends is loaded again at most this often within the window.
constexpr std::size_t kPageReloadLimit = 3;
constexpr std::chrono::seconds kPageReloadWindow{60};

// Runs a GTK callback body; an exception must not unwind through C frames.
template <typename Body>
void guarded(Body&& body) {
  try {
    body();
  } catch (...) {
    report_panic(std::current_exception());
  }
}

class MainWindow final : public AppWindow {
 public:
  MainWindow(const WindowConfig& config, WebKitWebView* view) : view_(view) {
    window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    gtk_window_set_title(window_, config.title.c_str());
    gtk_window_set_default_size(window_, config.width, config.height);
    GdkGeometry geometry{};
    geometry.min_width = config.min_width;
    geometry.min_height = config.min_height;
    gtk_window_set_geometry_hints(window_, nullptr, &geometry, GDK_HINT_MIN_SIZE);
    gtk_window_set_resizable(window_, config.resizable);
    gtk_window_set_decorated(window_, config.decorations);
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));

    g_signal_connect(window_, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer self) {
                       static_cast<MainWindow*>(self)->request_close();
                       return TRUE;  // the window goes once the page has closed
                     }),
                     this);
    g_signal_connect(window_, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                       auto* window = static_cast<MainWindow*>(self);
                       window->cancel_page_timeout();
                       window->destroyed_ = true;
                       window->emit(WindowEvent::destroyed);
                       if (gtk_main_level() > 0) gtk_main_quit();
                     }),
                     this);
    g_signal_connect(window_, "window-state-event",
                     G_CALLBACK(+[](GtkWidget*, GdkEventWindowState* event, gpointer self) {
                       static_cast<MainWindow*>(self)->fullscreen_ =
                           (event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
                       return FALSE;
                     }),
                     this);
    // The page's title (the route's title) becomes the window's.
    g_signal_connect(view_, "notify::title",
                     G_CALLBACK(+[](WebKitWebView* view, GParamSpec*, gpointer window) {
                       const char* title = webkit_web_view_get_title(view);
                       if (title != nullptr && title[0] != '\0')
                         gtk_window_set_title(GTK_WINDOW(window), title);
                     }),
                     window_);
    // The page agreed to close (or an automation session closed it): the window goes, and the
    // view with it.
    g_signal_connect(view_, "close", G_CALLBACK(+[](WebKitWebView*, gpointer self) {
                       auto* window = static_cast<MainWindow*>(self);
                       window->announce_close();
                       window->destroy();
                     }),
                     this);
  }

  // Closing starts with the page, so that it runs its beforeunload handlers (the close line, the
  // last study report); WebKit answers with "close". A page that does not answer in time is
  // closed all the same.
  void request_close() {
    if (closing_) return;
    announce_close();
    page_timeout_ = g_timeout_add(
        static_cast<guint>(kPageCloseTimeout.count()),
        +[](gpointer self) -> gboolean {
          auto* window = static_cast<MainWindow*>(self);
          window->page_timeout_ = 0;
          window->destroy();
          return G_SOURCE_REMOVE;
        },
        this);
    // WebKit closes a page that has not answered within 50 ms all the same, without running its
    // handlers, and a page busy with a task (starting up, drawing a screen) can take longer than
    // that. A script's round trip first waits until the page's main thread is free.
    webkit_web_view_evaluate_javascript(
        view_, "0", -1, nullptr, nullptr, nullptr,
        +[](GObject* view, GAsyncResult* result, gpointer self) {
          // The answer does not matter, only that it came (or that the page failed to give one).
          GError* error = nullptr;
          const auto value = GObjectPtr<JSCValue>::adopt(
              webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error));
          const text::GlibError failure(error);
          auto* window = static_cast<MainWindow*>(self);
          if (!window->destroyed_) webkit_web_view_try_close(window->view_);
        },
        this);
  }

  // Gone without the page's close and without the window's events: the program is being replaced.
  void discard() {
    handler_ = nullptr;
    cancel_page_timeout();
    destroy();
  }

  void on_event(std::function<void(WindowEvent)> handler) override {
    handler_ = std::move(handler);
  }
  void show() { gtk_widget_show_all(GTK_WIDGET(window_)); }
  bool fullscreen() const { return fullscreen_; }
  void set_fullscreen(bool value) {
    value ? gtk_window_fullscreen(window_) : gtk_window_unfullscreen(window_);
    fullscreen_ = value;
  }

 private:
  void emit(WindowEvent event) {
    if (handler_) guarded([&] { handler_(event); });
  }
  void announce_close() {
    if (closing_) return;
    closing_ = true;
    emit(WindowEvent::close_requested);
  }
  void destroy() {
    if (!destroyed_) gtk_widget_destroy(GTK_WIDGET(window_));
  }
  void cancel_page_timeout() {
    if (page_timeout_ != 0) g_source_remove(page_timeout_);
    page_timeout_ = 0;
  }

  GtkWindow* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  bool fullscreen_ = false;
  bool closing_ = false;
  bool destroyed_ = false;
  guint page_timeout_ = 0;
  std::function<void(WindowEvent)> handler_;
};

class GtkApp final : public AppHandle, public ShellControl {
 public:
  GtkApp(BuiltinContext context, std::vector<Plugin> plugins, CommandTable commands,
         const RunOptions& options)
      : context_(std::move(context)),
        commands_(std::move(commands)),
        assets_(context_.assets),
        pool_(command_pool()),
        dispatcher_(commands_, context_.config.permissions, *this, pool_),
        scheme_(assets_, dispatcher_, context_.config.content_policy),
        options_(options),
        // Read now: an installed update replaces the folder this link points into.
        executable_(platform::current_executable()) {
    std::string page_scripts = bridge_script();
    // The shell's own window operations come before the registered plug-ins.
    plugins.insert(plugins.begin(), window_plugin());
    for (auto& plugin : plugins) {
      for (auto& command : plugin.commands) commands_.add(std::move(command));
      page_scripts += plugin.page_script + "\n";
    }
    create_web_view(page_scripts);
    window_ = std::make_unique<MainWindow>(context_.config.windows.front(), view_);
  }

  const AppConfig& config() const override { return context_.config; }
  AppWindow* window(std::string_view label) override {
    return label == context_.config.windows.front().label ? window_.get() : nullptr;
  }

  bool is_fullscreen() override { return window_->fullscreen(); }
  void set_fullscreen(bool fullscreen) override { window_->set_fullscreen(fullscreen); }
  void exit(int status) override {
    exit_status_ = status;
    gtk_main_quit();
  }
  // The program is replaced once the main loop has let go of the page (see relaunch); what can
  // stop it is checked now, while the page can still be told.
  void restart() override {
    if (executable_.empty() || access(executable_.c_str(), X_OK) != 0) {
      throw CommandFailure("重启失败: " +
                           std::string(g_strerror(executable_.empty() ? ENOENT : errno)));
    }
    restart_requested_ = true;
    gtk_main_quit();
  }

  std::stop_token stop_token() const override { return pool_.stop_token(); }

  void run_page_script(std::string script) override {
    run_on_main_loop([this, script = std::move(script)] {
      webkit_web_view_evaluate_javascript(view_, script.c_str(), -1, nullptr, nullptr, nullptr,
                                          nullptr, nullptr);
    });
  }

  int run(const SetupHook& setup) {
    // A request to terminate (a logout, Ctrl+C in a terminal) closes the window like its close
    // button does, so the page still reports.
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
      g_unix_signal_add(
          signal,
          +[](gpointer window) -> gboolean {
            static_cast<MainWindow*>(window)->request_close();
            return G_SOURCE_CONTINUE;
          },
          window_.get());
    }
    window_->show();
    webkit_web_view_load_uri(view_, start_uri().c_str());
    if (setup) guarded([&] { setup(*this); });
    gtk_main();
    // A task that does not stop within the grace is not waited for, so a closed window never
    // keeps the process (and its single instance) alive.
    const bool settled = pool_.shutdown(kWorkSettle, kWorkStopGrace);
    if (restart_requested_) relaunch();
    if (!settled) {
      std::fflush(nullptr);
      std::_Exit(exit_status_);
    }
    return exit_status_;
  }

 private:
  std::string start_uri() const {
    return std::string(kAppOrigin) + "/" + context_.config.windows.front().start_page;
  }

  // A page whose web process ended (a crash, memory taken back by the system) is loaded again at
  // its address rather than left blank; the page's own state (the exam's local storage) carries
  // on. A page that keeps ending is left, so the window does not reload for ever.
  void on_web_process_ended(WebKitWebProcessTerminationReason reason) {
    if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
    const auto now = std::chrono::steady_clock::now();
    std::erase_if(page_reloads_, [&](auto at) { return now - at > kPageReloadWindow; });
    const std::string ended = reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT
                                  ? "页面进程超出内存限制"
                                  : "页面进程意外结束";
    if (page_reloads_.size() >= kPageReloadLimit) {
      logs::append_log("ERROR", "native", ended + "，短时间内已多次重新加载，不再重试");
      return;
    }
    page_reloads_.push_back(now);
    logs::append_log("ERROR", "native", ended + "，重新加载页面");
    const char* uri = webkit_web_view_get_uri(view_);
    webkit_web_view_load_uri(view_, is_app_page(uri) ? uri : start_uri().c_str());
  }

  void create_web_view(const std::string& page_scripts) {
    const auto& identifier = context_.config.identity.identifier;
    auto data_dir = platform::webview_data_dir(identifier);
    auto cache_dir = platform::webview_cache_dir(identifier);
    const auto data_manager = GObjectPtr<WebKitWebsiteDataManager>::adopt(
        webkit_website_data_manager_new("base-data-directory", data_dir.c_str(),
                                        "base-cache-directory", cache_dir.c_str(), nullptr));
    web_context_ = GObjectPtr<WebKitWebContext>::adopt(WEBKIT_WEB_CONTEXT(g_object_new(
        WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", data_manager.get(), nullptr)));

    WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context_.get());
    webkit_security_manager_register_uri_scheme_as_secure(security, kAppScheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kAppScheme);
    webkit_web_context_register_uri_scheme(
        web_context_.get(), kAppScheme,
        [](WebKitURISchemeRequest* request, gpointer self) {
          guarded([&] { static_cast<GtkApp*>(self)->scheme_.handle(request); });
        },
        this, nullptr);

    const auto content =
        GObjectPtr<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
    webkit_user_content_manager_register_script_message_handler_with_reply(
        content.get(), std::string(kBridgeMessageHandler).c_str(), nullptr);
    g_signal_connect(
        content.get(),
        ("script-message-with-reply-received::" + std::string(kBridgeMessageHandler)).c_str(),
        G_CALLBACK(+[](WebKitUserContentManager*, JSCValue* message,
                       WebKitScriptMessageReply* reply, gpointer self) {
          guarded([&] { static_cast<GtkApp*>(self)->on_script_message(message, reply); });
          return TRUE;
        }),
        this);
    if (options_.automation) {
      // A bare message answered with itself: the baseline the benchmarks time the bridge's round
      // trip against, in the same window and processes. Driven sessions only.
      webkit_user_content_manager_register_script_message_handler_with_reply(content.get(), "echo",
                                                                             nullptr);
      g_signal_connect(content.get(), "script-message-with-reply-received::echo",
                       G_CALLBACK(+[](WebKitUserContentManager*, JSCValue* message,
                                      WebKitScriptMessageReply* reply, gpointer) {
                         webkit_script_message_reply_return_value(reply, message);
                         return TRUE;
                       }),
                       nullptr);
    }
    const auto script = UserScriptPtr::adopt(
        webkit_user_script_new(page_scripts.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
    webkit_user_content_manager_add_script(content.get(), script.get());

    const auto settings = GObjectPtr<WebKitSettings>::adopt(webkit_settings_new());
    webkit_settings_set_enable_media_stream(settings.get(), TRUE);
    webkit_settings_set_enable_mock_capture_devices(settings.get(), options_.mock_capture_devices);
    webkit_settings_set_enable_developer_extras(settings.get(), options_.automation);

    if (options_.automation) {
      webkit_web_context_set_automation_allowed(web_context_.get(), TRUE);
      g_signal_connect(
          web_context_.get(), "automation-started",
          G_CALLBACK(+[](WebKitWebContext*, WebKitAutomationSession* session, gpointer self) {
            g_signal_connect(session, "create-web-view",
                             G_CALLBACK(+[](WebKitAutomationSession*, gpointer app) {
                               return static_cast<GtkApp*>(app)->view_;
                             }),
                             self);
          }),
          this);
    }
    // The view is a widget: the window it is added to owns it.
    view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context_.get(),
                                         "user-content-manager", content.get(), "settings",
                                         settings.get(), "is-controlled-by-automation",
                                         options_.automation, nullptr));

    g_signal_connect(
        view_, "permission-request",
        G_CALLBACK(+[](WebKitWebView* view, WebKitPermissionRequest* request, gpointer) {
          // The microphone (and camera) belong to the application's own pages only.
          if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request) &&
              is_app_page(webkit_web_view_get_uri(view))) {
            webkit_permission_request_allow(request);
          } else {
            webkit_permission_request_deny(request);
          }
          return TRUE;
        }),
        nullptr);
    g_signal_connect(
        view_, "web-process-terminated",
        G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer self) {
          guarded([&] { static_cast<GtkApp*>(self)->on_web_process_ended(reason); });
        }),
        this);
  }

  // WebKit's web and network processes are let go before the program replaces itself, so that
  // the new start does not meet the old one's processes still using the same data folder.
  // Returns only when the program could not be started again.
  void relaunch() {
    window_->discard();
    view_ = nullptr;
    web_context_ = {};
    while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
    std::vector<char*> argv;
    for (auto& argument : options_.argv) argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::fflush(nullptr);
    execv(executable_.c_str(), argv.data());
    std::fprintf(stderr, "重启失败: %s\n", g_strerror(errno));
    exit_status_ = 1;
  }

  void on_script_message(JSCValue* message, WebKitScriptMessageReply* reply) {
    // "NAME\nBODY": the body is compact JSON, so the last line feed ends the name.
    const std::string text =
        jsc_value_is_string(message) ? text::take_glib_string(jsc_value_to_string(message)) : "";
    const auto split = text.rfind('\n');
    std::string command = text.substr(0, split);
    std::string body = split == std::string::npos ? std::string() : text.substr(split + 1);
    // Both stay alive until the answer has been given, and are let go, on the main loop: they move
    // along with the answer rather than being copied, so no worker holds the last reference.
    auto answer = [js = GObjectPtr<JSCContext>::share(jsc_value_get_context(message)),
                   reply = ScriptReplyPtr::share(reply)](const Outcome& outcome) {
      std::string envelope = outcome.ok
                                 ? R"({"ok":true,"value":)" + outcome.body + "}"
                                 : R"({"ok":false,"error":)" + json_string(outcome.body) + "}";
      const auto value =
          GObjectPtr<JSCValue>::adopt(jsc_value_new_string(js.get(), envelope.c_str()));
      webkit_script_message_reply_return_value(reply.get(), value.get());
    };
    // Only the application's own pages may use the bridge.
    if (!is_app_page(webkit_web_view_get_uri(view_))) {
      answer({false, not_allowed_error(command)});
      return;
    }
    dispatcher_.dispatch({std::move(command), std::move(body), BodyKind::json},
                         [answer = std::move(answer)](Outcome outcome) mutable {
                           run_on_main_loop([answer = std::move(answer),
                                             outcome = std::move(outcome)] { answer(outcome); });
                         });
  }

  BuiltinContext context_;
  CommandTable commands_;
  AssetTable assets_;
  WorkerPool pool_;
  Dispatcher dispatcher_;
  SchemeHandler scheme_;
  RunOptions options_;
  std::filesystem::path executable_;
  GObjectPtr<WebKitWebContext> web_context_;
  WebKitWebView* view_ = nullptr;
  std::unique_ptr<MainWindow> window_;
  int exit_status_ = 0;
  bool restart_requested_ = false;
  std::vector<std::chrono::steady_clock::time_point> page_reloads_;
};

// A display can refuse a new client for a moment (a start in place right after the old program's
// connection went, a session still coming up); a few tries come before giving up.
bool open_display() {
  constexpr int kTries = 10;
  constexpr std::chrono::milliseconds kPause{300};
  for (int attempt = 1; attempt <= kTries; ++attempt) {
    if (gtk_init_check(nullptr, nullptr)) return true;
    if (attempt < kTries) std::this_thread::sleep_for(kPause);
  }
  return false;
}

}  // namespace

int run_app(BuiltinContext context, std::vector<Plugin> plugins, CommandTable commands,
            const SetupHook& setup, const RunOptions& options) {
  if (!open_display()) {
    const char* display = g_getenv("DISPLAY");
    std::fprintf(stderr, "无法连接显示器 %s\n", display != nullptr ? display : "");
    return 1;
  }
  GtkApp app(std::move(context), std::move(plugins), std::move(commands), options);
  return app.run(setup);
}

}  // namespace kestrix::shell::gtk
