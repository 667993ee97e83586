/*
 * Declares the records area's migration steps, which storage::migrate applies under the "records"
 * name. Step 1 creates the answer, evaluation-log and AI-analysis tables, plus the ranking index
 * on exam_records; exam_records itself is not created here. Step 2 adds the evaluation each answer
 * was graded from.
 */
#include "api/records/records_schema.hpp"

#include "storage/migrations.hpp"

namespace kestrix::server::api::records {

namespace {

// UNIQUE (record_id, test_type) is the conflict target of upsert_answer's ON CONFLICT. The
// answer_id primary key allows one analysis per answer, which create_analysis_job relies on, and
// ON DELETE CASCADE drops the analysis with its answer. The (user_id, created_at) log index serves
// the quota sum in paper_log_bytes_since. The evaluation_id index serves
// evaluation_grades_other_answer. evaluation_id is nullable, and upsert_answer stores NULL for an
// answer without an evaluation.
constexpr storage::Migration kSteps[] = {
    {1, "item answers, evaluation logs, AI analysis jobs", R"sql(
    -- One answer per item of an exam attempt; a resubmission of the item replaces it in place.
    CREATE TABLE IF NOT EXISTS exam_answers (
      id INTEGER PRIMARY KEY AUTOINCREMENT,
      record_id INTEGER NOT NULL REFERENCES exam_records(id),
      user_id INTEGER NOT NULL REFERENCES users(id),
      test_type INTEGER NOT NULL,
      test_id TEXT NOT NULL DEFAULT '',
      usage_time INTEGER NOT NULL DEFAULT 0,
      payload TEXT NOT NULL DEFAULT 'null',
      mine_audio TEXT NOT NULL DEFAULT '',
      zy_audio_url TEXT NOT NULL DEFAULT '',
      paper_result TEXT NOT NULL DEFAULT '',
      score REAL NOT NULL DEFAULT 0,
      error_count INTEGER NOT NULL DEFAULT 0,
      words TEXT NOT NULL DEFAULT '[]',
      created_at INTEGER NOT NULL,
      updated_at INTEGER NOT NULL,
      UNIQUE (record_id, test_type)
    );
    CREATE INDEX IF NOT EXISTS exam_answers_user ON exam_answers(user_id);

    -- Evaluation results the exam logs after each stored answer.
    CREATE TABLE IF NOT EXISTS exam_paper_logs (
      id INTEGER PRIMARY KEY AUTOINCREMENT,
      user_id INTEGER NOT NULL REFERENCES users(id),
      paper_id INTEGER NOT NULL,
      text_type INTEGER NOT NULL,
      fast INTEGER NOT NULL DEFAULT 2,
      content TEXT NOT NULL,
      created_at INTEGER NOT NULL
    );
    CREATE INDEX IF NOT EXISTS exam_paper_logs_by_user ON exam_paper_logs(user_id, created_at);

    -- AI analysis of a topic-speaking answer: status 0 queued, 2 running, 1 done, -1 failed.
    -- run_token names the run that may write the result; runs counts the runs started.
    CREATE TABLE IF NOT EXISTS exam_ai_analyses (
      answer_id INTEGER PRIMARY KEY REFERENCES exam_answers(id) ON DELETE CASCADE,
      status INTEGER NOT NULL DEFAULT 0,
      run_token TEXT NOT NULL DEFAULT '',
      runs INTEGER NOT NULL DEFAULT 0,
      retryable INTEGER NOT NULL DEFAULT 0,
      score REAL,
      content TEXT,
      error TEXT,
      analysis TEXT,
      created_at INTEGER NOT NULL,
      finished_at INTEGER
    );
    CREATE INDEX IF NOT EXISTS exam_ai_analyses_status ON exam_ai_analyses(status);

    -- The ranking reads every learner's best finished record.
    CREATE INDEX IF NOT EXISTS exam_records_finished
      ON exam_records(complete, fast, user_id, total_score);
  )sql"},
    {2, "the evaluation each answer was graded from", R"sql(
    -- The speech service's kept evaluation; an evaluation grades one answer only.
    ALTER TABLE exam_answers ADD COLUMN evaluation_id INTEGER;
    CREATE INDEX IF NOT EXISTS exam_answers_evaluation ON exam_answers(evaluation_id);
  )sql"},
};

}  // namespace

// Every step in kSteps is handed over together, and "records" keeps these steps apart from other
// areas' migrations.
void migrate_records_schema(storage::Connection& db) { storage::migrate(db, "records", kSteps); }

}  // namespace kestrix::server::api::records
