#include "shell/dispatcher.hpp"

#include <memory>
#include <optional>
#include <system_error>

#include "services/service_error.hpp"
#include "shell/command_failure.hpp"
#include "shell/crash_hook.hpp"

namespace kestrix::shell {
namespace {

Args decode(Invocation& invocation) {
  InvokePayload payload;
  switch (invocation.kind) {
    case BodyKind::bytes:
      payload.bytes_payload = true;
      break;
    case BodyKind::json_with_bytes:
      payload = parse_invoke_body_with_bytes(invocation.body);
      break;
    case BodyKind::json:
      payload = parse_invoke_body(invocation.body);
      break;
  }
  std::string{}.swap(invocation.body);  // a recording's text is large; free it before the body runs
  return Args(invocation.command, std::move(payload));
}

// The answer for an exception caught at the command boundary: a command's own failure or a
// service's failure as its text, anything else as a panic line plus an error answer.
Outcome failure_outcome(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const CommandFailure& failure) {
    return {false, failure.what()};
  } catch (const services::ServiceError& failure) {
    return {false, failure.what()};
  } catch (...) {
    report_panic(error);
    return {false, "命令执行异常: " + panic_description(error)};
  }
}

}  // namespace

std::string json_string(const std::string& text) {
  return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

Outcome run_command(const Command& command, Args& args, ShellControl& shell) {
  try {
    auto result = command.body(args, shell);
    return {true, result.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)};
  } catch (...) {
    return failure_outcome(std::current_exception());
  }
}

Dispatcher::Dispatcher(const CommandTable& commands, const PermissionTable& permissions,
                       ShellControl& shell, WorkerPool& pool)
    : commands_(commands), permissions_(permissions), shell_(shell), pool_(pool) {}

void Dispatcher::dispatch(Invocation invocation, Reply reply) const {
  const Command* command = commands_.find(invocation.command);
  const bool plugin = is_plugin_command(invocation.command);
  const std::string not_found = "Command " + invocation.command + " not found";
  if (command == nullptr && !plugin) return reply({false, not_found});

  if (!plugin && command->mode == Mode::async) {
    // Asynchronous commands decode on the worker too: a large body must not hold up the main loop.
    post(
        [command, invocation = std::move(invocation), &shell = shell_]() mutable {
          try {
            Args args = decode(invocation);
            return run_command(*command, args, shell);
          } catch (...) {
            return failure_outcome(std::current_exception());
          }
        },
        std::move(reply));
    return;
  }

  std::optional<Args> args;
  std::optional<Outcome> refusal;
  try {
    args.emplace(decode(invocation));
    // Every plug-in operation passes the permission table first, even one this shell lacks.
    if (plugin && !permissions_.allows(invocation.command, *args)) {
      refusal = Outcome{false, not_allowed_error(invocation.command)};
    }
  } catch (...) {
    refusal = failure_outcome(std::current_exception());
  }
  if (refusal) return reply(std::move(*refusal));
  if (command == nullptr) return reply({false, not_found});
  run(*command, std::move(*args), std::move(reply));
}

void Dispatcher::run(const Command& command, Args args, Reply reply) const {
  if (command.mode == Mode::sync) {
    reply(run_command(command, args, shell_));
    return;
  }
  post([&command, args = std::move(args),
        &shell = shell_]() mutable { return run_command(command, args, shell); },
       std::move(reply));
}

void Dispatcher::post(std::function<Outcome()> work, Reply reply) const {
  auto answer = std::make_shared<Reply>(std::move(reply));
  try {
    pool_.post([work = std::move(work), answer] { (*answer)(work()); });
  } catch (const std::system_error& error) {
    (*answer)({false, "命令执行异常: " + std::string(error.what())});
  }
}

}  // namespace kestrix::shell
