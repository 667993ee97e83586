// The account area's endpoints, registered in groups by accounts_routes.cpp.
#pragma once

#include <memory>

#include "api/accounts/accounts_state.hpp"
#include "api/api_routes.hpp"

namespace kestrix::server::api::accounts {

// /pc_user/…: registration, login, SMS codes, passwords, mobile number, logout; /dev/lastSms.
void register_user_endpoints(ApiRoutes& api, std::shared_ptr<AccountsState> state);

// /personal/index, /personal/profile, /configuration/contactInfo.
void register_personal_endpoints(ApiRoutes& api);

// /personal/centerList, /personal/bindCenter, /personal/center.
void register_center_endpoints(ApiRoutes& api);

// /common/upload.
void register_upload_endpoint(ApiRoutes& api);

}  // namespace kestrix::server::api::accounts
