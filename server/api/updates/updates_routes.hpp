// Updates: the desktop client's self-updater asks GET /api/version/latest for the newest
// package (see README.md for the folder layout and the manifest).
#pragma once

#include "api/api_routes.hpp"

namespace kestrix::server::api {

// Registers GET /api/version/latest and the package downloads below /api/version/packages/.
// Both live outside "/pcapi": the updater speaks its own manifest format, not the envelope.
void register_updates_routes(ApiRoutes& api);

}  // namespace kestrix::server::api
