// What the host does once its window exists: the start-up line, the bound on kept recordings and
// the window's log lines.
#pragma once

#include "shell/app_builder.hpp"

namespace kestrix::shell {

void on_setup(AppHandle& app);
void on_main_window_event(WindowEvent event);

}  // namespace kestrix::shell
