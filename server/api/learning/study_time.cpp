/*
 * Formats study seconds as hour-and-minute text and counts the run of consecutive studied days
 * ending today or yesterday.
 */
#include "api/learning/study_time.hpp"

namespace kestrix::server::api::learning {

std::string study_time_text(std::int64_t seconds) {
  // Negative counts show as zero and leftover seconds are dropped. For example, 3959 s is 65
  // minutes, shown as "1小时5分钟".
  const std::int64_t minutes = seconds > 0 ? seconds / 60 : 0;
  const std::int64_t hours = minutes / 60, rest = minutes % 60;
  if (hours == 0) return std::to_string(rest) + "分钟";
  if (rest == 0) return std::to_string(hours) + "小时";
  return std::to_string(hours) + "小时" + std::to_string(rest) + "分钟";
}

int continuous_days(const std::set<std::string>& studied_dates, Date today) {
  // A day not yet studied today does not break the run. If yesterday and the day before were
  // studied, counting starts at yesterday and gives 2.
  Date day = studied_dates.contains(format_date(today)) ? today : add_days(today, -1);
  int run = 0;
  while (studied_dates.contains(format_date(day))) {
    ++run;
    day = add_days(day, -1);
  }
  return run;
}

}  // namespace kestrix::server::api::learning
