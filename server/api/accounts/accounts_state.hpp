// What the account endpoints share between calls.
#pragma once

#include <string>

#include "api/accounts/learners.hpp"
#include "api/accounts/login_throttle.hpp"
#include "api/accounts/password_hash.hpp"
#include "api/accounts/sms_codes.hpp"

namespace kestrix::server::api::accounts {

struct AccountsState {
  explicit AccountsState(bool development_sms)
      : sms(development_sms), unknown_learner_hash(hash_password(random_password())) {}

  SmsCodes sms;
  LoginThrottle logins;
  // Checked against when a login names an unknown number, so that such a login costs the same
  // time as a wrong password and the reply time does not tell which numbers exist.
  std::string unknown_learner_hash;
};

}  // namespace kestrix::server::api::accounts
