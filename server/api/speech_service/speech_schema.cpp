/*
 * Lists the speech area's schema steps and hands them to storage::migrate under the area name
 * "speech". Step 1 creates the table of hashed access tokens with an index on their expiry. Step 2
 * creates the table of kept evaluations.
 */
#include "api/speech_service/speech_schema.hpp"

#include "storage/migrations.hpp"

namespace kestrix::server::api::speech {
namespace {

// The steps are numbered 1 and 2. Each one creates its table only if it does not exist, so running
// it again changes nothing.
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
    {2, "every evaluation the service made", R"sql(
    -- Scores are taken from these rows, never from the result a client sends back. `recording`
    -- is the answer's path below the media folder; `owner_id` is the learner who first used the
    -- evaluation (an answer, a practice reading), after which no one else may.
    CREATE TABLE IF NOT EXISTS speech_evaluations (
      id INTEGER PRIMARY KEY AUTOINCREMENT,
      recording TEXT NOT NULL UNIQUE,
      mode TEXT NOT NULL,
      ref_text TEXT NOT NULL DEFAULT '',
      result TEXT NOT NULL,
      recording_seconds REAL NOT NULL,
      token_hash TEXT NOT NULL,
      created_at INTEGER NOT NULL,
      owner_id INTEGER REFERENCES users(id)
    );
  )sql"},
};

}  // namespace

void migrate_speech_schema(storage::Connection& db) { storage::migrate(db, "speech", kSteps); }

}  // namespace kestrix::server::api::speech
