#include "shell/dispatcher.hpp"

#include <memory>
#include <system_error>

#include "shell/command_failure.hpp"
#include "shell/crash_hook.hpp"

namespace kestrix::shell {
namespace {

Args decode(Invocation& invocation) {
  InvokePayload payload;
  if (invocation.bytes_payload) {
    payload.bytes_payload = true;
  } else {
    payload = parse_invoke_body(invocation.body);
  }
  std::string{}.swap(invocation.body);  // a recording's text is large; free it before the body runs
  return Args(invocation.command, std::move(payload));
}

}  // namespace

std::string json_string(const std::string& text) {
  return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

Outcome run_command(const Command& command, Args& args, ShellControl& shell) {
  try {
    auto result = command.body(args, shell);
    return {true, result.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)};
  } catch (const CommandFailure& failure) {
    return {false, failure.what()};
  } catch (...) {
    auto error = std::current_exception();
    report_panic(error);
    return {false, "命令执行异常: " + panic_description(error)};
  }
}

Dispatcher::Dispatcher(const CommandTable& commands, const PermissionTable& permissions,
                       ShellControl& shell, WorkerPool& pool)
    : commands_(commands), permissions_(permissions), shell_(shell), pool_(pool) {}

void Dispatcher::dispatch(Invocation invocation, Reply reply) const {
  const Command* command = commands_.find(invocation.command);
  auto not_found = [&] { reply({false, "Command " + invocation.command + " not found"}); };

  if (is_plugin_command(invocation.command)) {
    // Every plug-in operation passes the permission table first, even one this shell lacks.
    Args args = decode(invocation);
    try {
      if (!permissions_.allows(invocation.command, args)) {
        reply({false, not_allowed_error(invocation.command)});
        return;
      }
    } catch (const CommandFailure& failure) {
      reply({false, failure.what()});
      return;
    }
    if (command == nullptr) return not_found();
    run(*command, std::move(args), std::move(reply));
    return;
  }

  if (command == nullptr) return not_found();
  if (command->mode == Mode::sync) {
    run(*command, decode(invocation), std::move(reply));
    return;
  }
  // Asynchronous commands decode on the worker too: a large body must not hold up the main loop.
  post([command, invocation = std::move(invocation), &shell = shell_]() mutable {
    Args args = decode(invocation);
    return run_command(*command, args, shell);
  }, std::move(reply));
}

void Dispatcher::run(const Command& command, Args args, Reply reply) const {
  if (command.mode == Mode::sync) {
    reply(run_command(command, args, shell_));
    return;
  }
  post([&command, args = std::move(args), &shell = shell_]() mutable {
    return run_command(command, args, shell);
  }, std::move(reply));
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
