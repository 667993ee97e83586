/*
 * Spawns a program with its standard output on a pipe and its standard input on /dev/null. It
 * reads the pipe until end of file and then reaps the child.
 */
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "platform/program_output.hpp"

extern char** environ;

namespace kestrix::platform {

std::optional<std::string> program_output(const std::vector<std::string>& argv) {
  if (argv.empty()) return std::nullopt;
  int pipe_ends[2];
  if (pipe(pipe_ends) != 0) return std::nullopt;
  // The host's own descriptors stay out of the program.
  fcntl(pipe_ends[0], F_SETFD, FD_CLOEXEC);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDOUT_FILENO);
  // The child's copy of the write end is closed after dup2, so only its stdout holds the pipe.
  posix_spawn_file_actions_addclose(&actions, pipe_ends[1]);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);

  std::vector<char*> arguments;
  for (const auto& argument : argv) arguments.push_back(const_cast<char*>(argument.c_str()));
  arguments.push_back(nullptr);
  pid_t pid = 0;
  const int started =
      posix_spawnp(&pid, arguments[0], &actions, nullptr, arguments.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent closes its write end right after spawning; otherwise read would never see end of
  // file once the child exits.
  close(pipe_ends[1]);
  if (started != 0) {
    close(pipe_ends[0]);
    return std::nullopt;
  }

  std::string output;
  char buffer[4096];
  for (;;) {
    const ssize_t got = read(pipe_ends[0], buffer, sizeof buffer);
    if (got > 0) {
      output.append(buffer, static_cast<std::size_t>(got));
    } else if (got == 0 || errno != EINTR) {
      break;
    }
  }
  close(pipe_ends[0]);
  int status = 0;
  // The wait comes after the pipe is drained, so a program that fills the pipe is never left
  // blocked while the host waits for it.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return output;
}

}  // namespace kestrix::platform
