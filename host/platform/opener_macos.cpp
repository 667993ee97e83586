/*
 * Runs /usr/bin/open through posix_spawn and waits for it, turning a spawn failure or a non-zero
 * exit into a message.
 */
#include <spawn.h>
#include <sys/wait.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/opener.hpp"

extern char** environ;

namespace kestrix::platform {

namespace {

// arguments is taken by value, so its strings stay alive and writable while argv points into them.
std::optional<std::string> run_open(std::vector<std::string> arguments) {
  std::vector<char*> argv;
  for (auto& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (int error = posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ); error != 0) {
    return std::string(std::strerror(error));
  }
  int status = 0;
  waitpid(pid, &status, 0);  // "open" returns as soon as the handler is launched
  // A child ended by a signal also counts as an error, because WIFEXITED is false then.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "open exited with an error";
  return std::nullopt;
}

}  // namespace

std::optional<std::string> open_with_default_handler(const std::string& target) {
  return run_open({"/usr/bin/open", target});
}

std::optional<std::string> reveal_in_file_manager(const std::string& path) {
  return run_open({"/usr/bin/open", "-R", path});
}

}  // namespace kestrix::platform
