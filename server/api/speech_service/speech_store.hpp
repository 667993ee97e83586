// Every SQL statement of the speech service.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "storage/database.hpp"

namespace kestrix::server::api::speech {

// Stores the token's hash unless it is stored already (a request granted again); tokens already
// past their expiry are dropped on the way. Answers the token's expiry.
std::int64_t insert_token(storage::Connection& db, const std::string& token_hash,
                          const std::string& app_id, std::int64_t expires_at, std::int64_t now);
// True when the hash names a token that has not expired.
bool token_is_valid(storage::Connection& db, const std::string& token_hash, std::int64_t now);

// An evaluation the service made, as it was sent to the client.
struct KeptEvaluation {
  std::int64_t id = 0;
  std::string recording;  // the answer's path below the media folder ("soe/20261214/….wav")
  std::string mode;       // "chapter" or "freedom"
  std::string ref_text;   // as the client asked for it; empty for free speech
  std::string result_json;
  double recording_seconds = 0;
  std::string token_hash;  // the service token it ran under
  std::int64_t created_at = 0;
  std::int64_t owner_id = 0;  // 0 until a learner first uses it
};

std::int64_t keep_evaluation(storage::Connection& db, const KeptEvaluation& evaluation);
std::optional<KeptEvaluation> find_kept_evaluation(storage::Connection& db,
                                                   const std::string& recording);
// Makes the learner the evaluation's owner when it has none; true when the learner owns it now.
bool claim_evaluation(storage::Connection& db, std::int64_t evaluation_id, std::int64_t user_id);

}  // namespace kestrix::server::api::speech
