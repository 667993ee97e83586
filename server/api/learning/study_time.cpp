#include "api/learning/study_time.hpp"

#include <cmath>
#include <map>

namespace kestrix::server::api::learning {

namespace {

ApiReply report(ApiCall& call) {
  const std::int64_t user_id = call.user_id();
  const auto seconds = call.integer("seconds");
  if (!seconds) throw ApiError("请提供学习时长");
  if (*seconds < kShortestReport || *seconds > kLongestReport) {
    throw ApiError("学习时长无效（每次 10 到 3600 秒）");
  }
  const std::string today = format_date(today_local());
  auto db = call.context().db.lease();
  // A day holds at most its own length, however many windows report.
  db->prepare(R"sql(
        INSERT INTO study_days (user_id, date, seconds) VALUES (?1, ?2, min(?3, ?4))
        ON CONFLICT (user_id, date)
        DO UPDATE SET seconds = min(seconds + excluded.seconds, ?4))sql")
      .bind_all(user_id, today, *seconds, kSecondsPerDay)
      .run();
  auto row = db->prepare("SELECT seconds FROM study_days WHERE user_id = ?1 AND date = ?2");
  row.bind_all(user_id, today);
  row.step();
  const std::int64_t total = row.integer(0);
  return ApiReply(json{{"today_seconds", total}, {"today_text", study_time_text(total)}}, "已记录");
}

ApiReply summary(ApiCall& call) {
  const std::int64_t user_id = call.user_id();
  const Date today = today_local();
  std::map<std::string, std::int64_t> by_date;
  std::int64_t total = 0;
  {
    auto db = call.context().db.lease();
    auto rows =
        db->prepare("SELECT date, seconds FROM study_days WHERE user_id = ?1 AND seconds > 0");
    rows.bind_all(user_id);
    while (rows.step()) {
      by_date[rows.text(0)] = rows.integer(1);
      total += rows.integer(1);
    }
  }
  std::set<std::string> studied;
  for (const auto& [date, seconds] : by_date) studied.insert(date);

  json recent = json::array();
  for (int back = 6; back >= 0; --back) {
    const Date date = add_days(today, -back);
    const auto found = by_date.find(format_date(date));
    const std::int64_t seconds = found == by_date.end() ? 0 : found->second;
    recent.push_back({{"date", format_date(date)},
                      {"week", week_text(date)},
                      {"minutes", seconds / 60},
                      {"text", study_time_text(seconds)},
                      {"is_today", back == 0}});
  }
  const auto today_found = by_date.find(format_date(today));
  const std::int64_t today_seconds = today_found == by_date.end() ? 0 : today_found->second;
  return ApiReply(json{{"today_text", study_time_text(today_seconds)},
                       {"total_text", study_time_text(total)},
                       {"total_hours", std::round(total / 360.0) / 10.0},
                       {"total_days", studied.size()},
                       {"continuous_days", continuous_days(studied, today)},
                       {"recent", std::move(recent)}});
}

}  // namespace

std::string study_time_text(std::int64_t seconds) {
  const std::int64_t minutes = seconds > 0 ? seconds / 60 : 0;
  const std::int64_t hours = minutes / 60, rest = minutes % 60;
  if (hours == 0) return std::to_string(rest) + "分钟";
  if (rest == 0) return std::to_string(hours) + "小时";
  return std::to_string(hours) + "小时" + std::to_string(rest) + "分钟";
}

int continuous_days(const std::set<std::string>& studied_dates, Date today) {
  Date day = studied_dates.contains(format_date(today)) ? today : add_days(today, -1);
  int run = 0;
  while (studied_dates.contains(format_date(day))) {
    ++run;
    day = add_days(day, -1);
  }
  return run;
}

void register_study_time_routes(ApiRoutes& api) {
  api.post("/pc_study/report", report);
  api.get("/pc_study/summary", summary);
}

}  // namespace kestrix::server::api::learning
