#include "logs/log_writer.hpp"

#include <atomic>
#include <cstdio>

#include "platform/files.hpp"
#include "platform/local_time.hpp"
#include "platform/paths.hpp"
#include "text/text.hpp"

namespace kestrix::logs {
namespace {

// Set once by the first writer of the process; that writer runs the automatic cleanup.
std::atomic<bool> LOG_DIR_READY{false};

constexpr std::uint32_t kAutomaticKeepDays = 7;

// Bytes of the line break that starts at `at` (CR LF counts as one), or 0. Viewers end a line at
// any of these, so each could begin what reads as a new entry.
std::size_t line_break_at(std::string_view text, std::size_t at) {
  const std::string_view rest = text.substr(at);
  switch (rest.front()) {
    case '\n':
    case '\v':
    case '\f':
      return 1;
    case '\r':
      return rest.starts_with("\r\n") ? 2 : 1;
  }
  if (rest.starts_with("\u0085")) return 2;
  if (rest.starts_with("\u2028") || rest.starts_with("\u2029")) return 3;
  return 0;
}

std::string replace_line_breaks(std::string_view text, std::string_view replacement) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    if (const std::size_t length = line_break_at(text, at)) {
      out += replacement;
      at += length;
    } else {
      out += text[at++];
    }
  }
  return out;
}

// The first `limit` characters of valid UTF-8, followed by `mark` when some were cut.
std::string bounded(std::string_view text, std::size_t limit, std::string_view mark) {
  if (text::scalar_count(text) <= limit) return std::string(text);
  return std::string(text.substr(0, text::scalar_prefix_bytes(text, limit))) + std::string(mark);
}

// A field that must stay on the entry's own line.
std::string single_line(std::string_view text, std::size_t limit) {
  return bounded(replace_line_breaks(text, " "), limit, "…");
}

bool is_private(std::filesystem::perms mode) {
  using std::filesystem::perms;
  return (mode & (perms::group_all | perms::others_all)) == perms::none;
}

}  // namespace

std::filesystem::path logs_dir() { return platform::app_support_root() / "logs"; }

std::filesystem::path log_file_path() {
  return logs_dir() /
         ("app-" + platform::format_local_time(std::chrono::system_clock::now(), "%Y-%m-%d") +
          ".log");
}

std::string format_log_line(std::chrono::system_clock::time_point now, std::string_view level,
                            std::string_view module, std::string_view message) {
  auto millis =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()) % 1000;
  std::string line = platform::format_local_time(now, "%Y-%m-%d %H:%M:%S");
  char fraction[8];
  std::snprintf(fraction, sizeof fraction, ".%03d", static_cast<int>(millis.count()));
  line += fraction;
  line += " [" + single_line(text::utf8_upper(level), kLevelLimit) + "] [";
  line += single_line(text::utf8_lossy(module), kModuleLimit);
  line += "] ";
  // Later lines of a message (a stack trace) are indented, so none of them reads as an entry.
  line += replace_line_breaks(bounded(text::utf8_lossy(message), kMessageLimit, kTruncatedMark),
                              std::string("\n") + std::string(kContinuationIndent));
  line += '\n';
  return line;
}

bool ensure_logs_dir() {
  namespace fs = std::filesystem;
  const fs::path dir = logs_dir();
  std::error_code error;
  fs::create_directories(dir, error);
  if (error) return false;
  if (!is_private(fs::status(dir, error).permissions()) && !error) {
    // A folder from an earlier version: it and the files in it become this user's alone. One the
    // user cannot change still takes lines.
    fs::permissions(dir, fs::perms::owner_all, error);
    for (fs::directory_iterator it(dir, error), end; !error && it != end; it.increment(error)) {
      std::error_code ignored;
      if (it->is_regular_file(ignored) && !is_private(it->status(ignored).permissions())) {
        fs::permissions(it->path(), fs::perms::owner_read | fs::perms::owner_write, ignored);
      }
    }
  }
  return true;
}

void append_log(std::string_view level, std::string_view module, std::string_view message) {
  if (!ensure_logs_dir()) return;
  if (!LOG_DIR_READY.exchange(true)) cleanup_logs_inner(kAutomaticKeepDays);

  std::string line = format_log_line(std::chrono::system_clock::now(), level, module, message);
  std::error_code error;
  platform::File file = platform::open_for_writing(
      log_file_path(), platform::WriteMode::append,
      std::filesystem::perms::owner_read | std::filesystem::perms::owner_write, error);
  // One write per line keeps lines from different threads whole.
  if (!error) file.write_all(line);
}

std::uint32_t cleanup_logs_inner(std::uint32_t keep_days) {
  const auto days = std::max<std::uint32_t>(keep_days, 1);
  const auto cutoff = std::chrono::system_clock::now() - std::chrono::seconds(86400LL * days);
  std::error_code error;
  std::filesystem::directory_iterator entries(logs_dir(), error);
  if (error) return 0;

  std::uint32_t deleted = 0;
  for (auto it = entries; it != std::filesystem::directory_iterator(); it.increment(error)) {
    if (error) break;
    const auto& path = it->path();
    std::error_code entry_error;
    if (path.extension() != ".log" || it->is_directory(entry_error)) continue;
    auto modified = std::filesystem::last_write_time(path, entry_error);
    if (entry_error) continue;
    if (std::chrono::file_clock::to_sys(modified) < cutoff &&
        std::filesystem::remove(path, entry_error) && !entry_error) {
      ++deleted;
    }
  }
  return deleted;
}

}  // namespace kestrix::logs
