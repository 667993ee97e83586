// /pc_user/…: registration, login, SMS codes, passwords, mobile number, logout; /dev/lastSms.
#pragma once

#include <memory>

#include "api/accounts/accounts_state.hpp"
#include "api/api_routes.hpp"

namespace kestrix::server::api::accounts {

void register_user_routes(ApiRoutes& api, std::shared_ptr<AccountsState> state);

}  // namespace kestrix::server::api::accounts
