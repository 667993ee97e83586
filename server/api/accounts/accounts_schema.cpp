/*
 * Declares the accounts area's schema as numbered migration steps and applies them through
 * storage::migrate under the area name "accounts".
 */
#include "api/accounts/accounts_schema.hpp"

#include "storage/migrations.hpp"

namespace kestrix::server::api::accounts {
namespace {

// Step 1 uses IF NOT EXISTS throughout. uploads and center_bindings reference users(id), a table
// this step does not create. The sms_codes index covers the mobile, event and used lookups of the
// store, and center_bindings keyed by user_id allows one binding per learner.
constexpr storage::Migration kSteps[] = {
    {1, "SMS codes, uploads, training organisations", R"sql(
    -- Codes are kept as salted hashes only; the clear code exists in the log line and, in
    -- development mode, in memory.
    CREATE TABLE IF NOT EXISTS sms_codes (
      id INTEGER PRIMARY KEY AUTOINCREMENT,
      mobile TEXT NOT NULL,
      event TEXT NOT NULL,
      salt TEXT NOT NULL,
      code_hash TEXT NOT NULL,
      created_at INTEGER NOT NULL,
      expires_at INTEGER NOT NULL,
      wrong_attempts INTEGER NOT NULL DEFAULT 0,
      used INTEGER NOT NULL DEFAULT 0
    );
    CREATE INDEX IF NOT EXISTS sms_codes_mobile ON sms_codes(mobile, event, used);

    CREATE TABLE IF NOT EXISTS uploads (
      name TEXT PRIMARY KEY,
      user_id INTEGER NOT NULL REFERENCES users(id),
      bytes INTEGER NOT NULL,
      created_at INTEGER NOT NULL DEFAULT (strftime('%s','now'))
    );

    CREATE TABLE IF NOT EXISTS training_centers (
      id INTEGER PRIMARY KEY AUTOINCREMENT,
      name TEXT NOT NULL UNIQUE,
      code TEXT NOT NULL UNIQUE,
      status INTEGER NOT NULL DEFAULT 1,
      sort INTEGER NOT NULL DEFAULT 0
    );
    CREATE TABLE IF NOT EXISTS center_bindings (
      user_id INTEGER PRIMARY KEY REFERENCES users(id),
      center_id INTEGER NOT NULL REFERENCES training_centers(id),
      bound_at INTEGER NOT NULL
    );
  )sql"},
};

}  // namespace

void migrate_accounts_schema(storage::Connection& db) { storage::migrate(db, "accounts", kSteps); }

}  // namespace kestrix::server::api::accounts
