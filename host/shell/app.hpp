// The host's entry routine: assembles the application and runs it until the window closes.
#pragma once

#include "shell/app_builder.hpp"

namespace kestrix::shell {

// Answers the process's exit status.
int run(const RunOptions& options);

}  // namespace kestrix::shell
