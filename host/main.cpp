/*
 * Builds the run options from the command line and runs the shell: every argument, the program
 * name included, is kept in order, and each recognized switch also sets its flag.
 */
#include <string_view>

#include "shell/app.hpp"

int main(int argc, char** argv) {
  kestrix::shell::RunOptions options;
  for (int i = 0; i < argc; ++i) {
    std::string_view argument = argv[i];
    options.argv.emplace_back(argument);
    if (argument == "--automation") options.automation = true;
    if (argument == "--mock-capture-devices") options.mock_capture_devices = true;
  }
  return kestrix::shell::run(options);
}
