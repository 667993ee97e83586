#include "api/speech_service/speech_schema.hpp"

#include "storage/migrations.hpp"

namespace kestrix::server::api::speech {
namespace {

constexpr storage::Migration kSteps[] = {
    {1, "access tokens of the speech service", R"sql(
    -- Tokens are kept hashed; the client holds the clear one until `expires_at`.
    CREATE TABLE IF NOT EXISTS speech_tokens (
      token_hash TEXT PRIMARY KEY,
      app_id TEXT NOT NULL,
      expires_at INTEGER NOT NULL
    );
    CREATE INDEX IF NOT EXISTS speech_tokens_expiry ON speech_tokens(expires_at);
  )sql"},
};

}  // namespace

void migrate_speech_schema(storage::Connection& db) { storage::migrate(db, "speech", kSteps); }

}  // namespace kestrix::server::api::speech
