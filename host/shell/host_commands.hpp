// The host's own commands, all callable by the page without permission entries.
#pragma once

#include "shell/app_config.hpp"
#include "shell/command_table.hpp"

namespace kestrix::shell {

void add_host_commands(CommandTable& table);

}  // namespace kestrix::shell
