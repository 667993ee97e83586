#include <ctime>

#include "platform/local_time.hpp"

namespace kestrix::platform {

std::string format_local_time(std::chrono::system_clock::time_point when, const char* format) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
  std::tm local{};
  // The thread-safe form: commands format times on several workers at once.
  localtime_r(&seconds, &local);
  char buffer[64];
  return std::string(buffer, std::strftime(buffer, sizeof buffer, format, &local));
}

}  // namespace kestrix::platform
