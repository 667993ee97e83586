// /test_paper/lists, /test_paper/configuration, /test_paper/details,
// /test_paper/getReadingPaperDetails.
#pragma once

#include "api/api_routes.hpp"

namespace kestrix::server::api::content {

void register_paper_routes(ApiRoutes& api);

}  // namespace kestrix::server::api::content
