// Login tokens: random, stored only as their SHA-256, expiring, revocable.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "storage/database.hpp"

namespace kestrix::server::api {

// A fresh token for the learner, valid for `lifetime`.
std::string issue_token(storage::Connection& db, std::int64_t user_id, std::chrono::hours lifetime);

// The learner a token belongs to while it is neither expired nor revoked.
std::optional<std::int64_t> user_for_token(storage::Database& database, const std::string& token);

// Revocations hold for every call that starts once their transaction has ended.
void revoke_token(storage::Connection& db, const std::string& token);
void revoke_all_tokens(storage::Connection& db, std::int64_t user_id);
// Every session of the learner but the one `kept_token` belongs to.
void revoke_other_tokens(storage::Connection& db, std::int64_t user_id,
                         const std::string& kept_token);

// Lower-case hex of the bytes.
std::string to_hex(const unsigned char* data, std::size_t size);
std::string sha256_hex(const std::string& text);
std::string random_hex(std::size_t bytes);

}  // namespace kestrix::server::api
