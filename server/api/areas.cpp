#include "api/areas.hpp"

namespace kestrix::server::api {

void register_areas(ApiRoutes& api) {
  (void)api;
}

}  // namespace kestrix::server::api
