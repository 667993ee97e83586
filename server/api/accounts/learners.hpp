// Learners as the account endpoints make and describe them, and the demo learner.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "storage/database.hpp"

namespace kestrix::server::api::accounts {

// A learner with the default nickname ("学员" + last four digits) and a fresh admission ticket.
// Runs inside the caller's transaction.
std::int64_t create_learner(storage::Connection& db, const std::string& mobile,
                            const std::string& password_hash);

// The learner record the client keeps (`userInfo`), with `token` as given.
nlohmann::json learner_info(storage::Connection& db, std::int64_t user_id, const std::string& token,
                            const std::string& public_origin);

inline constexpr const char* kDemoMobile = "13800138000";

// On a server without learners, creates the demo learner with a password made up now and
// answers that password (to be shown once); nullopt when there were learners already.
std::optional<std::string> create_demo_learner_if_empty(storage::Connection& db);

// Gives the demo learner a password made up now (creating the learner if it is gone), ends its
// sessions, and answers the password: the way back when the one printed at first start is lost.
std::string reset_demo_password(storage::Connection& db);

// Ten characters from letters and digits that are hard to confuse with each other.
std::string random_password();

}  // namespace kestrix::server::api::accounts
