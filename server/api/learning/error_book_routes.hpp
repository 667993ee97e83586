// POST /test_paper/fallibleList and /test_paper/fallibleRemove: the learner's error book.
#pragma once

#include "api/api_routes.hpp"

namespace kestrix::server::api::learning {

void register_error_book_routes(ApiRoutes& api);

}  // namespace kestrix::server::api::learning
