// Runs a system program with fixed arguments (no shell), waits for it and keeps its standard
// output; the exit status is not looked at.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kestrix::platform {

// None when the program cannot be started. `argv[0]` is looked up on PATH.
std::optional<std::string> program_output(const std::vector<std::string>& argv);

}  // namespace kestrix::platform
