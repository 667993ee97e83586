// Study time: seconds the client counted while the learner was on a learning screen, added up per
// local day.
#pragma once

#include <cstdint>
#include <set>
#include <string>

#include "api/local_time.hpp"

namespace kestrix::server::api::learning {

inline constexpr std::int64_t kShortestReport = 10;   // the client never sends less
inline constexpr std::int64_t kLongestReport = 3600;  // the client flushes every minute
inline constexpr std::int64_t kSecondsPerDay = 86400;

// Whole minutes as "12分钟", "1小时5分钟" or "2小时"; under a minute is "0分钟".
std::string study_time_text(std::int64_t seconds);

// Days in a row with study, ending today, or yesterday while today has none yet.
int continuous_days(const std::set<std::string>& studied_dates, Date today);

}  // namespace kestrix::server::api::learning
