// Every area of the API registers its endpoints (and creates its tables) here.
#pragma once

#include "api/api_routes.hpp"

namespace kestrix::server::api {

void register_areas(ApiRoutes& api);

}  // namespace kestrix::server::api
