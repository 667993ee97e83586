// Papers, practice material, courses, notices, release history and start-up information.
#pragma once

#include "api/api_routes.hpp"

namespace kestrix::server::api {

// Creates the area's tables, fills them from the seed data on first start, copies the seed media
// into the media folder and registers the endpoints.
void register_content_routes(ApiRoutes& api);

}  // namespace kestrix::server::api
