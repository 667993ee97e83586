// Days and times in the server's local time zone, for every area: the learner's "today", date
// keys, and the texts answers show.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kestrix::server::api {

using Date = std::chrono::year_month_day;

std::int64_t now_seconds();
Date local_date_of(std::int64_t unix_seconds);
Date today_local();

// Only "YYYY-MM-DD" naming a real calendar day.
std::optional<Date> parse_date(std::string_view text);
std::string format_date(Date date);
Date add_days(Date date, int days);
// Whole days from `from` to `to` (negative when `to` is earlier).
int days_between(Date from, Date to);

// "周一" … "周日".
std::string week_text(Date date);
// "3月7日", with the year in front when it is not `today`'s year.
std::string month_day_text(Date date, Date today);
// "2024-03-07 09:05" in local time, or another strftime `format`.
std::string local_time_text(std::int64_t unix_seconds, const char* format = "%Y-%m-%d %H:%M");
// "2024-03-07T01:05:00Z".
std::string utc_time_text(std::int64_t unix_seconds);

// Unix seconds of local midnight at the start of `date`.
std::int64_t local_midnight(Date date);

}  // namespace kestrix::server::api
