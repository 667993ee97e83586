// POST /feedback/submit and GET /feedback/myList: problem reports with the client's log of the day.
#pragma once

#include <cstddef>
#include <string_view>

#include "api/api_routes.hpp"

namespace kestrix::server::api::learning {

inline constexpr std::size_t kLongestFeedback = 2000;  // characters
inline constexpr std::size_t kLargestFeedbackLog =
    262144;  // bytes, what the client attaches at most
inline constexpr int kFeedbackPerDay = 20;

// Characters (code points) of UTF-8 text.
std::size_t character_count(std::string_view text);

void register_feedback_routes(ApiRoutes& api);

}  // namespace kestrix::server::api::learning
