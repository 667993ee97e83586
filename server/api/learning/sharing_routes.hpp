// GET /pc_share/info and /pc_share/inviteList: the learner's invitation material and invited
// friends.
#pragma once

#include "api/api_routes.hpp"

namespace kestrix::server::api::learning {

void register_sharing_routes(ApiRoutes& api);

}  // namespace kestrix::server::api::learning
