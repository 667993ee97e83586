#include "shell/app.hpp"

#include <iostream>

#include "logs/log_writer.hpp"
#include "shell/crash_hook.hpp"
#include "shell/host_commands.hpp"
#include "shell/text.hpp"

namespace kestrix::shell {
namespace {

constexpr const char* kBanner =
    "kestrix desktop host\n"
    " _              _        _      \n"
    "| | _____  ___ | |_ _ __(_)_  __\n"
    "| |/ / _ \\/ __|| __| '__| \\ \\/ /\n"
    "|   <  __/\\__ \\| |_| |  | |>  < \n"
    "|_|\\_\\___||___/ \\__|_|  |_/_/\\_\\\n"
    "                                \n"
    "\n";

}  // namespace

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

int run(const RunOptions& options) {
  std::cout << kBanner << std::flush;
  install_crash_hook();

  AppBuilder builder;
  builder.plugin(opener_plugin()).plugin(process_plugin()).plugin(updater_plugin());
  CommandTable commands;
  add_host_commands(commands);
  builder.setup(on_setup).invoke_handler(std::move(commands));

  BuiltinContext context = build_context_on_thread(
      [] { return BuiltinContext{builtin_config(), embedded_ui_assets()}; });

  try {
    return builder.run(std::move(context), options);
  } catch (...) {
    std::throw_with_nested(Panic("error while running kestrix application"));
  }
}

}  // namespace kestrix::shell
