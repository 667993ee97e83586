// Every SQL statement of the speech service.
#pragma once

#include <cstdint>
#include <string>

#include "storage/database.hpp"

namespace kestrix::server::api::speech {

// Stores the token's hash; tokens already past their expiry are dropped on the way.
void insert_token(storage::Connection& db, const std::string& token_hash, const std::string& app_id,
                  std::int64_t expires_at, std::int64_t now);
// True when the hash names a token that has not expired.
bool token_is_valid(storage::Connection& db, const std::string& token_hash, std::int64_t now);

}  // namespace kestrix::server::api::speech
