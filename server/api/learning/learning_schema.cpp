/*
 * Declares the learning area's tables as one numbered migration step and applies it through
 * storage::migrate under the area name "learning". The step's unique keys carry rules the store
 * relies on. There is one error book row per learner, category and text, which file_mistake's
 * upsert reopens. There is one training day per learner and date, and one study row per learner
 * and date, which add_study_seconds upserts. Share codes are unique both per learner and per code,
 * and each invitee can be invited only once. Feedback logs live in their own table, keyed by the
 * report's id.
 */
#include "api/learning/learning_schema.hpp"

#include "storage/migrations.hpp"

namespace kestrix::server::api::learning {
namespace {

// Every statement uses IF NOT EXISTS, so running the step over tables that already exist changes
// nothing. The error_book_open index covers the open list's filter (learner, category, mastered)
// and its updated_at order. training_items_entry serves the count of items made from one error
// book entry, and training_items_scored serves the lookup of items scored since a time. A training
// item's score stays NULL until it is tested, which lets counting scores give the number of tested
// items.
constexpr storage::Migration kSteps[] = {
    {1, "error book, daily training, study time, invitations, feedback", R"sql(
    -- One open or mastered entry per learner, category and text; `chars` holds the character
    -- results of the last wrong reading (text, pinyin, confidence_level, particulars).
    CREATE TABLE IF NOT EXISTS error_book (
      id INTEGER PRIMARY KEY AUTOINCREMENT,
      user_id INTEGER NOT NULL REFERENCES users(id),
      test_type INTEGER NOT NULL,
      word_text TEXT NOT NULL,
      chars TEXT NOT NULL,
      testing_title TEXT NOT NULL DEFAULT '',
      mine_audio TEXT NOT NULL DEFAULT '',
      mistake_count INTEGER NOT NULL DEFAULT 1,
      mastered INTEGER NOT NULL DEFAULT 0,
      position INTEGER NOT NULL DEFAULT 0,  -- place in the answer that last filed it
      created_at INTEGER NOT NULL,
      updated_at INTEGER NOT NULL,
      UNIQUE (user_id, test_type, word_text)
    );
    CREATE INDEX IF NOT EXISTS error_book_open
      ON error_book(user_id, test_type, mastered, updated_at);

    CREATE TABLE IF NOT EXISTS training_days (
      user_id INTEGER NOT NULL REFERENCES users(id),
      date TEXT NOT NULL,
      created_at INTEGER NOT NULL,
      PRIMARY KEY (user_id, date)
    );
    -- kind: '字' or '词'; source: 'error' (from error_book entry error_entry_id) or 'paper';
    -- score stays NULL until the item has been tested.
    CREATE TABLE IF NOT EXISTS training_items (
      id INTEGER PRIMARY KEY AUTOINCREMENT,
      user_id INTEGER NOT NULL REFERENCES users(id),
      date TEXT NOT NULL,
      position INTEGER NOT NULL,
      kind TEXT NOT NULL,
      text TEXT NOT NULL,
      pinyin TEXT NOT NULL,
      chars TEXT NOT NULL,
      source TEXT NOT NULL,
      error_entry_id INTEGER,
      standard_audio TEXT NOT NULL DEFAULT '',
      score INTEGER,
      scored_at INTEGER
    );
    CREATE INDEX IF NOT EXISTS training_items_day ON training_items(user_id, date, position);
    CREATE INDEX IF NOT EXISTS training_items_entry ON training_items(error_entry_id);
    CREATE INDEX IF NOT EXISTS training_items_scored ON training_items(user_id, scored_at);

    CREATE TABLE IF NOT EXISTS study_days (
      user_id INTEGER NOT NULL REFERENCES users(id),
      date TEXT NOT NULL,
      seconds INTEGER NOT NULL,
      PRIMARY KEY (user_id, date)
    );

    CREATE TABLE IF NOT EXISTS share_codes (
      user_id INTEGER PRIMARY KEY REFERENCES users(id),
      code TEXT NOT NULL UNIQUE,
      visit_count INTEGER NOT NULL DEFAULT 0,
      created_at INTEGER NOT NULL
    );
    -- An account is invited at most once, by the owner of the code it registered with.
    CREATE TABLE IF NOT EXISTS invitations (
      id INTEGER PRIMARY KEY AUTOINCREMENT,
      inviter_id INTEGER NOT NULL REFERENCES users(id),
      invitee_id INTEGER NOT NULL UNIQUE REFERENCES users(id),
      share_code TEXT NOT NULL,
      created_at INTEGER NOT NULL
    );
    CREATE INDEX IF NOT EXISTS invitations_inviter ON invitations(inviter_id, created_at);

    -- status: 'processing' until support answers in `reply` and sets 'resolved' (or 'closed').
    CREATE TABLE IF NOT EXISTS feedback (
      id INTEGER PRIMARY KEY AUTOINCREMENT,
      user_id INTEGER NOT NULL REFERENCES users(id),
      type TEXT NOT NULL,
      content TEXT NOT NULL,
      contact TEXT NOT NULL DEFAULT '',
      app_version TEXT NOT NULL DEFAULT '',
      platform TEXT NOT NULL DEFAULT '',
      system_info TEXT NOT NULL DEFAULT '',
      status TEXT NOT NULL DEFAULT 'processing',
      reply TEXT NOT NULL DEFAULT '',
      created_at INTEGER NOT NULL
    );
    CREATE INDEX IF NOT EXISTS feedback_user ON feedback(user_id, created_at);
    -- The attached client log, apart so that listing reports never reads it.
    CREATE TABLE IF NOT EXISTS feedback_logs (
      feedback_id INTEGER PRIMARY KEY REFERENCES feedback(id),
      log TEXT NOT NULL
    );
  )sql"},
};

}  // namespace

// Called by register_learning_routes before any learning route is added.
void migrate_learning_schema(storage::Connection& db) { storage::migrate(db, "learning", kSteps); }

}  // namespace kestrix::server::api::learning
