// Bodies of the five log commands.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kestrix::logs {

inline constexpr std::uint64_t kDefaultTailBytes = 262144;
inline constexpr std::uint64_t kMinTailBytes = 1024;
inline constexpr std::uint64_t kMaxTailBytes = 2097152;
inline constexpr std::uint32_t kDefaultKeepDays = 7;

void write_client_log(std::string_view level, const std::optional<std::string>& module,
                      std::string_view message);

// The end of today's file, starting at a line's beginning; empty when there is no file.
std::string read_today_log(std::optional<std::uint64_t> max_bytes);

// The tail rule on its own, for any file contents.
std::string tail_from_line_start(std::string_view contents, std::uint64_t limit);

std::uint32_t cleanup_logs(std::optional<std::uint32_t> keep_days);

// Null on success, else "打开日志目录失败: " + reason.
std::optional<std::string> open_log_dir();

std::string get_log_dir();

}  // namespace kestrix::logs
