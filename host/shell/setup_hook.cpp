/*
 * Runs the host's start-up steps once its main window exists. It logs a start-up line with the
 * version and the quoted log folder, then prunes the kept recordings, logging only when something
 * was removed. It then hooks the main window's events so that a close request and the window's
 * destruction each leave a log line.
 */
#include "shell/setup_hook.hpp"

#include "logs/log_writer.hpp"
#include "services/kept_recordings.hpp"
#include "services/recordings.hpp"
#include "text/text.hpp"

namespace kestrix::shell {
namespace {

// Keeps the recordings on disk within their bounds (services::RecordingBounds).
void prune_kept_recordings() {
  const auto removed = services::prune_recordings(services::recordings_root_dir(),
                                                  std::filesystem::file_time_type::clock::now());
  // An ordinary start with nothing to prune writes only the start-up line.
  if (removed.count == 0) return;
  logs::append_log("INFO", "native",
                   "清理本地录音 " + std::to_string(removed.count) + " 个文件 " +
                       std::to_string(removed.bytes) + "B");
}

}  // namespace

void on_setup(AppHandle& app) {
  logs::append_log("INFO", "native",
                   "应用启动 version=" + app.config().identity.version +
                       " log_dir=" + text::quoted(text::path_text(logs::logs_dir())));
  prune_kept_recordings();
  // Only a window labelled "main" gets the handler. Without one, setup still finishes, just
  // without the window's log lines.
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
