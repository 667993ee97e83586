// A shell plug-in: operations the page reaches as "plugin:NAME|operation", and the page-side
// global through which it calls them.
#pragma once

#include <string>
#include <vector>

#include "shell/app_config.hpp"
#include "shell/command_table.hpp"

namespace kestrix::shell {

struct Plugin {
  std::string name;
  std::vector<Command> commands;
  std::string page_script;  // runs in every page after the bridge is defined
};

std::string plugin_command(std::string_view plugin, std::string_view operation);

Plugin opener_plugin();
Plugin process_plugin();
// The self-updater (updater_plugin.hpp), replacing the running executable's folder.
Plugin updater_plugin();
// The shell's own window operations.
Plugin window_plugin();

}  // namespace kestrix::shell
