/*
 * Creates and upgrades the core SQLite tables by handing migrate an ordered list of numbered steps
 * under the name "core". Step 1 creates users, session tokens, papers and exam records with their
 * indexes. Step 2 adds the listed flag to papers and unlists one seeded demo paper.
 */
#include "storage/core_schema.hpp"

#include "storage/migrations.hpp"

namespace kestrix::server::storage {
namespace {

// Each step is a number, a description and its SQL; new ones go at the end with the next number.
// Step 1 uses IF NOT EXISTS throughout, but step 2's ADD COLUMN has no such guard and fails if the
// column already exists. Its UPDATE matches id, fast and title together, so any other paper with
// id 4 stays listed.
constexpr Migration kSteps[] = {
    {1, "learners, login tokens, papers and exam records", R"sql(
    CREATE TABLE IF NOT EXISTS users (
      id INTEGER PRIMARY KEY AUTOINCREMENT,
      mobile TEXT NOT NULL UNIQUE,
      password_hash TEXT NOT NULL,
      nickname TEXT NOT NULL DEFAULT '',
      avatar TEXT NOT NULL DEFAULT '',
      mock_exam_avatar TEXT NOT NULL DEFAULT '',
      admission_ticket TEXT NOT NULL DEFAULT '',
      balance REAL NOT NULL DEFAULT 0,
      created_at INTEGER NOT NULL DEFAULT (strftime('%s','now'))
    );
    CREATE TABLE IF NOT EXISTS session_tokens (
      token_hash TEXT PRIMARY KEY,
      user_id INTEGER NOT NULL REFERENCES users(id),
      expires_at INTEGER NOT NULL,
      revoked INTEGER NOT NULL DEFAULT 0
    );
    CREATE INDEX IF NOT EXISTS session_tokens_user ON session_tokens(user_id);

    -- Papers of every kind: fast 2 = simulated exam (details: the four sections as the exam
    -- reads them), fast 5 = practice-centre paper of one test_type.
    CREATE TABLE IF NOT EXISTS papers (
      id INTEGER PRIMARY KEY,
      title TEXT NOT NULL,
      fast INTEGER NOT NULL,
      test_type INTEGER NOT NULL DEFAULT 0,
      classify_id INTEGER NOT NULL DEFAULT 0,
      sort INTEGER NOT NULL DEFAULT 0,
      details TEXT NOT NULL
    );
    CREATE INDEX IF NOT EXISTS papers_kind ON papers(fast, test_type, classify_id, sort);

    -- One simulated-exam attempt; its item answers live with the records area.
    CREATE TABLE IF NOT EXISTS exam_records (
      id INTEGER PRIMARY KEY AUTOINCREMENT,
      user_id INTEGER NOT NULL REFERENCES users(id),
      paper_id INTEGER NOT NULL,
      fast INTEGER NOT NULL DEFAULT 2,
      complete INTEGER NOT NULL DEFAULT 0,
      total_score REAL NOT NULL DEFAULT 0,
      level_title TEXT NOT NULL DEFAULT '',
      created_at INTEGER NOT NULL DEFAULT (strftime('%s','now')),
      completed_at INTEGER
    );
    CREATE INDEX IF NOT EXISTS exam_records_user ON exam_records(user_id, complete, created_at);
  )sql"},
    {2, "papers that lists leave out", R"sql(
    -- listed 0: opened by its id only, never drawn by the exam's random pick from the list.
    ALTER TABLE papers ADD COLUMN listed INTEGER NOT NULL DEFAULT 1;
    -- Folders seeded before carry the quick demo paper as a listed one.
    UPDATE papers SET listed = 0 WHERE id = 4 AND fast = 2 AND title = '快速体验卷（精简版）';
  )sql"},
};

}  // namespace

// Passes every step at once, with the name "core", to migrate.
void migrate_core_schema(Connection& db) { migrate(db, "core", kSteps); }

}  // namespace kestrix::server::storage
