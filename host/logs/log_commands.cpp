/*
 * Implements the log commands on top of the log writer. Client lines get the module "ui" when none
 * is given, and today's file is read whole, then cut to a tail that starts at a line boundary. The
 * folder commands create the log folder before its path is used.
 */
#include "logs/log_commands.hpp"

#include <algorithm>
#include <fstream>
#include <iterator>

#include "logs/log_writer.hpp"
#include "platform/opener.hpp"
#include "text/text.hpp"

namespace kestrix::logs {
namespace {

std::string ensured_logs_dir_text() {
  ensure_logs_dir();
  return text::path_text(logs_dir());
}

}  // namespace

void write_client_log(std::string_view level, const std::optional<std::string>& module,
                      std::string_view message) {
  // An empty module string is kept as given; only a missing one becomes "ui".
  append_log(level, module.value_or("ui"), message);
}

std::string tail_from_line_start(std::string_view contents, std::uint64_t limit) {
  // A file within the limit is returned whole; otherwise only the last `limit` bytes are looked
  // at.
  if (contents.size() <= limit) return text::utf8_lossy(contents);
  std::string_view tail = contents.substr(contents.size() - limit);
  // With limit 10 on "aaaa\nbbbbbbbbbbbb\ncc", the last ten bytes are "bbbbbbb\ncc", and dropping
  // through the first line feed leaves "cc". A tail with no line feed at all is kept as cut.
  if (auto newline = tail.find('\n'); newline != std::string_view::npos) {
    tail.remove_prefix(newline + 1);
  }
  return text::utf8_lossy(tail);
}

std::string read_today_log(std::optional<std::uint64_t> max_bytes) {
  const std::uint64_t limit =
      max_bytes ? std::clamp(*max_bytes, kMinTailBytes, kMaxTailBytes) : kDefaultTailBytes;
  std::ifstream file(log_file_path(), std::ios::binary);
  if (!file) return {};
  std::string contents((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // A read that fails midway gives an empty result rather than a partial tail.
  if (file.bad()) return {};
  return tail_from_line_start(contents, limit);
}

std::uint32_t cleanup_logs(std::optional<std::uint32_t> keep_days) {
  return cleanup_logs_inner(keep_days.value_or(kDefaultKeepDays));
}

std::optional<std::string> open_log_dir() {
  if (auto failure = platform::open_with_default_handler(ensured_logs_dir_text())) {
    return "打开日志目录失败: " + *failure;
  }
  return std::nullopt;
}

std::string get_log_dir() { return ensured_logs_dir_text(); }

}  // namespace kestrix::logs
