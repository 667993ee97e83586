#include "shell/setup_hook.hpp"

#include "logs/log_writer.hpp"
#include "text/text.hpp"

namespace kestrix::shell {

void on_setup(AppHandle& app) {
  logs::append_log("INFO", "native",
                   "应用启动 version=" + app.config().identity.version +
                       " log_dir=" + text::quoted(text::path_text(logs::logs_dir())));
  if (AppWindow* main = app.window("main")) main->on_event(on_main_window_event);
}

void on_main_window_event(WindowEvent event) {
  switch (event) {
    case WindowEvent::close_requested:
      logs::append_log("INFO", "app", "窗口关闭请求，应用即将退出");
      break;
    case WindowEvent::destroyed:
      logs::append_log("INFO", "app", "窗口已销毁，应用退出");
      break;
  }
}

}  // namespace kestrix::shell
