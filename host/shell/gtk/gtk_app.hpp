// The WebKitGTK backend: window, web view, app:// scheme and the page bridge.
#pragma once

#include "shell/app_builder.hpp"

namespace kestrix::shell::gtk {

int run_app(BuiltinContext context, std::vector<Plugin> plugins, CommandTable commands,
            const SetupHook& setup, const RunOptions& options);

}  // namespace kestrix::shell::gtk
