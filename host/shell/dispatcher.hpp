// Routes one invocation from the page to its command and answers it exactly once.
#pragma once

#include <functional>
#include <string>

#include "shell/command_table.hpp"
#include "shell/permissions.hpp"
#include "shell/worker_pool.hpp"

namespace kestrix::shell {

// How the page sent an invocation's arguments.
enum class BodyKind {
  json,             // the arguments object as JSON text
  bytes,            // raw bytes instead of arguments
  json_with_bytes,  // the arguments with one value as raw bytes (parse_invoke_body_with_bytes)
};

struct Invocation {
  std::string command;
  std::string body;
  BodyKind kind = BodyKind::json;
};

struct Outcome {
  bool ok = false;
  std::string body;  // compact JSON of the result when ok, else the error text
};

// Called once per invocation: on the calling thread for synchronous commands, on a worker for
// asynchronous ones (the transport marshals it back to the main loop).
using Reply = std::function<void(Outcome)>;

class Dispatcher {
 public:
  Dispatcher(const CommandTable& commands, const PermissionTable& permissions, ShellControl& shell,
             WorkerPool& pool);

  // Answers once, also when the arguments cannot be read; throws only what `reply` throws.
  void dispatch(Invocation invocation, Reply reply) const;

 private:
  void run(const Command& command, Args args, Reply reply) const;
  // Runs `work` on the pool and answers with its outcome, or at once when the pool cannot start it.
  void post(std::function<Outcome()> work, Reply reply) const;

  const CommandTable& commands_;
  const PermissionTable& permissions_;
  ShellControl& shell_;
  WorkerPool& pool_;
};

// A text as a JSON string, the form in which errors travel to the page.
std::string json_string(const std::string& text);

// Runs a command body: its failure text, or for any other exception the panic line plus an error
// answer, so that no call is left without a reply.
Outcome run_command(const Command& command, Args& args, ShellControl& shell);

}  // namespace kestrix::shell
