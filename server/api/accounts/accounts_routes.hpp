// Accounts: learners, login tokens, SMS codes, profile, training organisations, picture upload
// and the maker's contact details.
#pragma once

#include "api/api_routes.hpp"

namespace kestrix::server::api {

// Creates the area's tables, seeds organisations and contact pictures, creates the demo learner
// on an empty server, and registers the endpoints.
void register_accounts_routes(ApiRoutes& api);

}  // namespace kestrix::server::api
