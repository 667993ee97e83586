/*
 * Defines the content area's database schema as numbered migration steps and applies them through
 * storage::migrate under the name "content". The single step creates tables for practice
 * categories, pronunciation types and items, courses and their lessons, notices, releases, content
 * settings and scored special-practice attempts. Its indexes are ordered for lookups by kind,
 * type, course or learner, each ending in the sort column or the id.
 */
#include "api/content/content_schema.hpp"

#include "storage/migrations.hpp"

namespace kestrix::server::api::content {

namespace {

// Each entry gives a step number, a label and its SQL, and every statement uses IF NOT EXISTS, so
// running the script over existing tables changes nothing. special_attempts ids come from
// AUTOINCREMENT, so they only grow. The highest id for a given user and paper is therefore the
// latest attempt, which the (user_id, paper_id, id) index reaches directly.
constexpr storage::Migration kSteps[] = {
    {1, "categories, pronunciation, courses, notices, releases, settings, special practice", R"sql(
    -- Categories of practice (fast 5) and special-practice (fast 6) papers.
    CREATE TABLE IF NOT EXISTS paper_classifies (
      id INTEGER PRIMARY KEY,
      fast INTEGER NOT NULL,
      test_type INTEGER NOT NULL,
      title TEXT NOT NULL,
      sort INTEGER NOT NULL DEFAULT 0
    );
    CREATE INDEX IF NOT EXISTS paper_classifies_kind ON paper_classifies(fast, test_type, sort);

    CREATE TABLE IF NOT EXISTS pronounce_types (
      id INTEGER PRIMARY KEY,
      title TEXT NOT NULL,
      sort INTEGER NOT NULL DEFAULT 0
    );
    -- One pronunciation (an initial, a final or a tone) under a sound of a type; details holds
    -- the tip texts and the practice characters and words.
    CREATE TABLE IF NOT EXISTS pronounce_items (
      id INTEGER PRIMARY KEY,
      type_id INTEGER NOT NULL REFERENCES pronounce_types(id),
      sound TEXT NOT NULL,
      sort INTEGER NOT NULL DEFAULT 0,
      details TEXT NOT NULL
    );
    CREATE INDEX IF NOT EXISTS pronounce_items_type ON pronounce_items(type_id, sort);

    -- Media columns hold addresses relative to the media folder.
    CREATE TABLE IF NOT EXISTS courses (
      id INTEGER PRIMARY KEY,
      title TEXT NOT NULL,
      image TEXT NOT NULL DEFAULT '',
      tags TEXT NOT NULL DEFAULT '',
      introduction TEXT NOT NULL DEFAULT '',
      category_name TEXT NOT NULL DEFAULT '',
      weight INTEGER NOT NULL DEFAULT 0,
      visits INTEGER NOT NULL DEFAULT 0,
      type INTEGER NOT NULL DEFAULT 0,
      isvideo INTEGER NOT NULL DEFAULT 1,
      update_time INTEGER NOT NULL DEFAULT 0,
      sort INTEGER NOT NULL DEFAULT 0
    );
    CREATE TABLE IF NOT EXISTS course_lessons (
      id INTEGER PRIMARY KEY,
      course_id INTEGER NOT NULL REFERENCES courses(id),
      title TEXT NOT NULL,
      video TEXT NOT NULL,
      thumbnail TEXT NOT NULL DEFAULT '',
      video_time TEXT NOT NULL DEFAULT '',
      sort INTEGER NOT NULL DEFAULT 0
    );
    CREATE INDEX IF NOT EXISTS course_lessons_course ON course_lessons(course_id, sort);

    -- platform 0 = every platform.
    CREATE TABLE IF NOT EXISTS notices (
      id INTEGER PRIMARY KEY,
      platform INTEGER NOT NULL DEFAULT 0,
      title TEXT NOT NULL,
      content TEXT NOT NULL DEFAULT '',
      create_time INTEGER NOT NULL,
      attachment TEXT NOT NULL DEFAULT ''
    );
    CREATE TABLE IF NOT EXISTS releases (
      id INTEGER PRIMARY KEY,
      platform INTEGER NOT NULL DEFAULT 0,
      version TEXT NOT NULL,
      enforce INTEGER NOT NULL DEFAULT 0,
      create_date TEXT NOT NULL,
      content TEXT NOT NULL DEFAULT ''
    );

    -- Single settings as JSON values: the exam's introduction, the latest packages.
    CREATE TABLE IF NOT EXISTS content_settings (
      name TEXT PRIMARY KEY,
      value TEXT NOT NULL
    );

    -- Scored special-practice attempts; written by the special-practice submission, read here
    -- for the learner's last attempt.
    CREATE TABLE IF NOT EXISTS special_attempts (
      id INTEGER PRIMARY KEY AUTOINCREMENT,
      user_id INTEGER NOT NULL REFERENCES users(id),
      paper_id INTEGER NOT NULL,
      test_type INTEGER NOT NULL,
      total_score REAL NOT NULL DEFAULT 0,
      accuracy_score REAL NOT NULL DEFAULT 0,
      fluency_score REAL NOT NULL DEFAULT 0,
      integrity_score REAL NOT NULL DEFAULT 0,
      error_total INTEGER NOT NULL DEFAULT 0,
      usage_time INTEGER NOT NULL DEFAULT 0,
      mine_audio TEXT NOT NULL DEFAULT '',
      words TEXT NOT NULL DEFAULT '[]',
      created_at INTEGER NOT NULL DEFAULT (strftime('%s','now'))
    );
    CREATE INDEX IF NOT EXISTS special_attempts_user ON special_attempts(user_id, paper_id, id);
    CREATE INDEX IF NOT EXISTS special_attempts_type ON special_attempts(user_id, test_type, id);
  )sql"},
};

}  // namespace

// register_content_routes calls this with a leased connection before any seed data is loaded.
void migrate_content_schema(storage::Connection& db) { storage::migrate(db, "content", kSteps); }

}  // namespace kestrix::server::api::content
