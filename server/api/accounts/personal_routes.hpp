// /personal/index, /personal/profile, /configuration/contactInfo.
#pragma once

#include "api/api_routes.hpp"

namespace kestrix::server::api::accounts {

void register_personal_routes(ApiRoutes& api);

}  // namespace kestrix::server::api::accounts
