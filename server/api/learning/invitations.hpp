// Inviting friends: each learner's share code and the accounts registered with it.
#pragma once

#include <cstdint>
#include <string>

#include "storage/database.hpp"

namespace kestrix::server::api {

// Called by registration when the new account came with a share code. Records that the code's
// owner invited `new_user_id`; an unknown code, the owner's own account and an account already
// invited by someone are passed over, so that a bad code never stops a registration.
void record_invitation(storage::Connection& db, const std::string& share_code,
                       std::int64_t new_user_id);

// Counts one opening of a share link (the "扫码次数" the inviter sees); unknown codes are passed
// over.
void record_share_visit(storage::Connection& db, const std::string& share_code);

namespace learning {

// The learner's share code, made on first use: 8 characters without look-alikes (no 0/O, 1/I).
std::string share_code_for(storage::Connection& db, std::int64_t user_id);

// "138****1234"; a number shorter than 9 becomes "****", as its ends would give it away.
std::string masked_mobile(const std::string& mobile);

}  // namespace learning
}  // namespace kestrix::server::api
