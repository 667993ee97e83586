// The local time of day as text, in the time zone the user has set.
#pragma once

#include <chrono>
#include <string>

namespace kestrix::platform {

// `when` in local time, formatted by strftime's `format` (at most 63 bytes of result).
std::string format_local_time(std::chrono::system_clock::time_point when, const char* format);

}  // namespace kestrix::platform
