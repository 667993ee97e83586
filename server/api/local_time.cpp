/*
 * Date and time helpers for the server. Dates are built from std::chrono year, month and day
 * values, and day arithmetic goes through sys_days. Conversions between Unix seconds and local
 * calendar fields use the POSIX reentrant localtime_r and gmtime_r, plus mktime. Text helpers turn
 * dates into "YYYY-MM-DD", weekday and month-day forms, and parse_date accepts only that fixed
 * form.
 */
#include "api/local_time.hpp"

#include <cstdio>
#include <ctime>

namespace kestrix::server::api {
namespace {

std::tm local_tm(std::int64_t unix_seconds) {
  std::time_t time = static_cast<std::time_t>(unix_seconds);
  std::tm parts{};
  // The reentrant form fills the caller's struct instead of a shared static one.
  localtime_r(&time, &parts);
  return parts;
}

bool all_digits(std::string_view text) {
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  // Empty text is not a run of digits, so a blank field is refused.
  return !text.empty();
}

int to_int(std::string_view digits) {
  int value = 0;
  // Fields are at most four digits, so the value cannot overflow an int.
  for (char c : digits) value = value * 10 + (c - '0');
  return value;
}

}  // namespace

std::int64_t now_seconds() {
  // Truncates to whole seconds since the epoch.
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

Date local_date_of(std::int64_t unix_seconds) {
  std::tm parts = local_tm(unix_seconds);
  return Date{std::chrono::year(parts.tm_year + 1900),
              std::chrono::month(static_cast<unsigned>(parts.tm_mon + 1)),
              std::chrono::day(static_cast<unsigned>(parts.tm_mday))};
}

Date today_local() { return local_date_of(now_seconds()); }

std::optional<Date> parse_date(std::string_view text) {
  // Only the exact YYYY-MM-DD layout passes, so unpadded months or days fail on length.
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  std::string_view year = text.substr(0, 4), month = text.substr(5, 2), day = text.substr(8, 2);
  if (!all_digits(year) || !all_digits(month) || !all_digits(day)) return std::nullopt;
  Date date{std::chrono::year(to_int(year)),
            std::chrono::month(static_cast<unsigned>(to_int(month))),
            std::chrono::day(static_cast<unsigned>(to_int(day)))};
  // Rejects digit strings that form no real date, such as month 13 or a 30th of February.
  if (!date.ok()) return std::nullopt;
  return date;
}

std::string format_date(Date date) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02u", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
  return buffer;
}

Date add_days(Date date, int days) {
  // Going through sys_days carries over month and year ends, and negative counts go back in time.
  return Date{std::chrono::sys_days(date) + std::chrono::days(days)};
}

int days_between(Date from, Date to) {
  // Signed: negative when to precedes from.
  return static_cast<int>((std::chrono::sys_days(to) - std::chrono::sys_days(from)).count());
}

std::string week_text(Date date) {
  static constexpr const char* kNames[] = {"周日", "周一", "周二", "周三", "周四", "周五", "周六"};
  // c_encoding numbers Sunday as 0, which is why the names start with 周日.
  return kNames[std::chrono::weekday(std::chrono::sys_days(date)).c_encoding()];
}

std::string month_day_text(Date date, Date today) {
  std::string text = std::to_string(static_cast<unsigned>(date.month())) + "月" +
                     std::to_string(static_cast<unsigned>(date.day())) + "日";
  // The year is prefixed only when it differs from today's.
  if (date.year() != today.year())
    text = std::to_string(static_cast<int>(date.year())) + "年" + text;
  return text;
}

std::string local_time_text(std::int64_t unix_seconds, const char* format) {
  std::tm parts = local_tm(unix_seconds);
  char buffer[64];
  std::strftime(buffer, sizeof buffer, format, &parts);
  return buffer;
}

std::string utc_time_text(std::int64_t unix_seconds) {
  const std::time_t time = static_cast<std::time_t>(unix_seconds);
  std::tm parts{};
  gmtime_r(&time, &parts);
  char buffer[32];
  // ISO 8601 in UTC, marked with Z.
  std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%SZ", &parts);
  return buffer;
}

std::int64_t local_midnight(Date date) {
  std::tm parts{};
  parts.tm_year = static_cast<int>(date.year()) - 1900;
  parts.tm_mon = static_cast<int>(static_cast<unsigned>(date.month())) - 1;
  parts.tm_mday = static_cast<int>(static_cast<unsigned>(date.day()));
  // -1 lets mktime decide whether daylight saving applies at that local midnight; the
  // zero-initialised hour, minute and second make it the day's start.
  parts.tm_isdst = -1;
  return static_cast<std::int64_t>(std::mktime(&parts));
}

}  // namespace kestrix::server::api
