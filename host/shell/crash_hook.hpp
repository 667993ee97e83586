// The host's panic handling: an escaping exception becomes one ERROR line in the daily log.
#pragma once

#include <exception>
#include <source_location>
#include <stdexcept>
#include <string>

namespace kestrix::shell {

// An unrecoverable fault with the place it was raised.
class Panic : public std::runtime_error {
 public:
  explicit Panic(const std::string& message,
                 std::source_location where = std::source_location::current())
      : std::runtime_error(message), where_(where) {}
  const std::source_location& where() const { return where_; }

 private:
  std::source_location where_;
};

// "panicked at FILE:LINE:COLUMN:\nMESSAGE" (the location reads "unknown location" when the
// exception does not carry one).
std::string panic_description(std::exception_ptr error);

// Writes the "panic: …" ERROR line tagged "native". Never writes to standard error.
void report_panic(std::exception_ptr error);

// Replaces std::terminate's default: log the panic and end the process with status 101.
void install_crash_hook();

}  // namespace kestrix::shell
