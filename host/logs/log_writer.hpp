// The daily log files shared by the host and the UI: one file per local date below "logs".
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace kestrix::logs {

inline constexpr std::size_t kMessageLimit = 8000;
inline constexpr std::string_view kTruncatedMark = "…(truncated)";

std::filesystem::path logs_dir();
std::filesystem::path log_file_path();

// Writes one line; never reports a failure (a line that cannot be written is dropped).
void append_log(std::string_view level, std::string_view module, std::string_view message);

// Deletes "*.log" files in the log directory modified more than `keep_days` (at least 1) days ago.
std::uint32_t cleanup_logs_inner(std::uint32_t keep_days);

// One line, with its line feed, as append_log writes it at `now`.
std::string format_log_line(std::chrono::system_clock::time_point now, std::string_view level,
                            std::string_view module, std::string_view message);

}  // namespace kestrix::logs
