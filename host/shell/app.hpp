// The host's entry routine: assembles the application and runs it until the window closes.
#pragma once

#include "shell/app_builder.hpp"

namespace kestrix::shell {

// Answers the process's exit status.
int run(const RunOptions& options);

// The setup hook and the main window's event handler, exposed for tests.
void on_setup(AppHandle& app);
void on_main_window_event(WindowEvent event);

}  // namespace kestrix::shell
