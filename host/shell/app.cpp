/*
 * Starts the desktop host. It prints a banner, installs the terminate hook, and registers three
 * plug-ins, the host commands and the setup hook on an AppBuilder. It then builds the built-in
 * context on its own thread and runs the application, returning its exit status.
 */
#include "shell/app.hpp"

#include <iostream>

#include "shell/crash_hook.hpp"
#include "shell/host_commands.hpp"
#include "shell/setup_hook.hpp"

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
    // Any exception leaves as a Panic located here, with the original exception nested inside it.
    std::throw_with_nested(Panic("error while running kestrix application"));
  }
}

}  // namespace kestrix::shell
