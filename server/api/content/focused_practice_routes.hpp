// /special/categories, /special/classifies, /special/papers, /special/detail.
#pragma once

#include "api/api_routes.hpp"

namespace kestrix::server::api::content {

void register_special_routes(ApiRoutes& api);

}  // namespace kestrix::server::api::content
