// /common/upload: pictures a learner may then make their avatar.
#pragma once

#include "api/api_routes.hpp"

namespace kestrix::server::api::accounts {

void register_upload_routes(ApiRoutes& api);

}  // namespace kestrix::server::api::accounts
