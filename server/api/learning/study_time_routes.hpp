// POST /pc_study/report and GET /pc_study/summary: the learner's study time per day.
#pragma once

#include "api/api_routes.hpp"

namespace kestrix::server::api::learning {

void register_study_time_routes(ApiRoutes& api);

}  // namespace kestrix::server::api::learning
