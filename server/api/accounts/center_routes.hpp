// /personal/centerList, /personal/bindCenter, /personal/center.
#pragma once

#include "api/api_routes.hpp"

namespace kestrix::server::api::accounts {

void register_center_routes(ApiRoutes& api);

}  // namespace kestrix::server::api::accounts
