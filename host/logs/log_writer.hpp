// The daily log files shared by the host and the UI: one file per local date below "logs".
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace kestrix::logs {

inline constexpr std::size_t kMessageLimit = 8000;
// Characters of the level and the module; longer ones are cut and marked with "…".
inline constexpr std::size_t kLevelLimit = 16;
inline constexpr std::size_t kModuleLimit = 64;
inline constexpr std::string_view kTruncatedMark = "…(truncated)";
// Starts every further line of a multi-line message.
inline constexpr std::string_view kContinuationIndent = "    ";

std::filesystem::path logs_dir();
std::filesystem::path log_file_path();

// Creates the log folder for this user only (0700). An existing folder open to others is narrowed
// to that, and its files to 0600. False when there is no folder.
bool ensure_logs_dir();

// Writes one line to a file that only this user can read (0600, in the private folder); never
// reports a failure (a line that cannot be written is dropped).
void append_log(std::string_view level, std::string_view module, std::string_view message);

// Deletes "*.log" files in the log directory modified more than `keep_days` (at least 1) days ago.
std::uint32_t cleanup_logs_inner(std::uint32_t keep_days);

// One entry, with its line feed, as append_log writes it at `now`. Level and module stay on the
// entry's line; each further line of the message starts with kContinuationIndent.
std::string format_log_line(std::chrono::system_clock::time_point now, std::string_view level,
                            std::string_view module, std::string_view message);

}  // namespace kestrix::logs
