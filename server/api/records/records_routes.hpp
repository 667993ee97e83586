// Simulated-exam records: item answers and their scores, the score sheet, the answer detail
// with its AI analysis, the learner's record list and the ranking.
#pragma once

#include "api/api_routes.hpp"

namespace kestrix::server::api {

void register_records_routes(api::ApiRoutes& api);

}  // namespace kestrix::server::api
