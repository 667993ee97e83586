/*
 * Turns a terminating exception into one logged panic line and exit status 101; panic_description
 * formats the text for the hook and for other callers.
 */
#include "shell/crash_hook.hpp"

#include <cstdlib>

#include "logs/log_writer.hpp"

namespace kestrix::shell {
namespace {

constexpr int kPanicExitStatus = 101;

[[noreturn]] void on_terminate() {
  auto error = std::current_exception();
  // Inside a terminate handler, current_exception is the exception that caused termination, or
  // null when none did.
  report_panic(error ? error
                     : std::make_exception_ptr(std::runtime_error("terminate called without an "
                                                                  "active exception")));
  // _Exit skips atexit handlers and static destructors.
  std::_Exit(kPanicExitStatus);
}

}  // namespace

std::string panic_description(std::exception_ptr error) {
  std::string location = "unknown location";
  std::string message = "unknown exception";
  try {
    std::rethrow_exception(error);
  } catch (const Panic& panic) {
    // Only a Panic carries a location, captured where it was constructed; other exceptions keep
    // "unknown location".
    location = std::string(panic.where().file_name()) + ":" + std::to_string(panic.where().line()) +
               ":" + std::to_string(panic.where().column());
    message = panic.what();
  } catch (const std::exception& exception) {
    message = exception.what();
  } catch (...) {
  }
  return "panicked at " + location + ":\n" + message;
}

void report_panic(std::exception_ptr error) {
  logs::append_log("ERROR", "native", "panic: " + panic_description(error));
}

void install_crash_hook() { std::set_terminate(on_terminate); }

}  // namespace kestrix::shell
