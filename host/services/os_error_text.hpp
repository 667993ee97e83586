// How an operating-system failure reads in the texts the page receives: the system's own message
// and its number, "No such file or directory (os error 2)".
#pragma once

#include <string>
#include <system_error>

namespace kestrix::services {

inline std::string os_error_text(const std::error_code& error) {
  return error.message() + " (os error " + std::to_string(error.value()) + ")";
}

}  // namespace kestrix::services
