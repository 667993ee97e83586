// The learning area: error book, daily training, study time, invitations and feedback.
#pragma once

#include "api/api_routes.hpp"

namespace kestrix::server::api {

// Creates the area's tables and registers its endpoints; every endpoint needs a login.
void register_learning_routes(ApiRoutes& api);

}  // namespace kestrix::server::api
