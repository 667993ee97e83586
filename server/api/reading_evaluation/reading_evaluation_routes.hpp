// Practice readings evaluated from a stored recording: POST /test_paper/followReading and
// /test_paper/fallibleReading (error-book entries); special-practice attempts, POST
// /special/submit.
#pragma once

#include "api/api_routes.hpp"

namespace kestrix::server::api {

void register_reading_evaluation_routes(ApiRoutes& api);

}  // namespace kestrix::server::api
