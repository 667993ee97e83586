/*
 * Records and summarizes a learner's study time. report checks one client-counted span of 10 to
 * 3600 seconds. It adds the span to today's local date through add_study_seconds, capped at one
 * day's length, and returns the new day total. summary loads all dated totals once. From them it
 * derives the grand total, the number of studied days, the current streak, and a seven-day list
 * ending today, with zero for days without study.
 */
#include "api/learning/study_time_routes.hpp"

#include <cmath>
#include <map>

#include "api/learning/learning_store.hpp"
#include "api/learning/study_time.hpp"

namespace kestrix::server::api::learning {
namespace {

ApiReply report(ApiCall& call) {
  const std::int64_t user_id = call.user_id();
  const auto seconds = call.integer("seconds");
  // A missing "seconds" value is refused before the range check.
  if (!seconds) throw ApiError("请提供学习时长");
  if (*seconds < kShortestReport || *seconds > kLongestReport) {
    throw ApiError("学习时长无效（每次 10 到 3600 秒）");
  }
  const std::string today = format_date(today_local());
  // A day holds at most its own length, however many windows report.
  const std::int64_t total =
      add_study_seconds(*call.context().db.lease(), user_id, today, *seconds, kSecondsPerDay);
  return ApiReply(json{{"today_seconds", total}, {"today_text", study_time_text(total)}}, "已记录");
}

ApiReply summary(ApiCall& call) {
  const std::int64_t user_id = call.user_id();
  const Date today = today_local();
  const auto by_date = study_seconds_by_date(*call.context().db.lease(), user_id);
  std::int64_t total = 0;
  std::set<std::string> studied;
  for (const auto& [date, seconds] : by_date) {
    total += seconds;
    studied.insert(date);
  }

  json recent = json::array();
  // back runs from 6 down to 0, so the list goes from the oldest day to today.
  for (int back = 6; back >= 0; --back) {
    const Date date = add_days(today, -back);
    const auto found = by_date.find(format_date(date));
    const std::int64_t seconds = found == by_date.end() ? 0 : found->second;
    // Minutes are truncated, so 119 s shows as 1.
    recent.push_back({{"date", format_date(date)},
                      {"week", week_text(date)},
                      {"minutes", seconds / 60},
                      {"text", study_time_text(seconds)},
                      {"is_today", back == 0}});
  }
  const auto today_found = by_date.find(format_date(today));
  const std::int64_t today_seconds = today_found == by_date.end() ? 0 : today_found->second;
  // total / 360 is tenths of an hour, rounded and then divided by 10. For example, 5400 s gives
  // 15, shown as 1.5 hours.
  return ApiReply(json{{"today_text", study_time_text(today_seconds)},
                       {"total_text", study_time_text(total)},
                       {"total_hours", std::round(total / 360.0) / 10.0},
                       {"total_days", studied.size()},
                       {"continuous_days", continuous_days(studied, today)},
                       {"recent", std::move(recent)}});
}

}  // namespace

void register_study_time_routes(ApiRoutes& api) {
  api.post("/pc_study/report", report);
  api.get("/pc_study/summary", summary);
}

}  // namespace kestrix::server::api::learning
