// /configuration/noticeList, /common/versionHistory, /common/init.
#pragma once

#include "api/api_routes.hpp"

namespace kestrix::server::api::content {

void register_site_routes(ApiRoutes& api);

}  // namespace kestrix::server::api::content
