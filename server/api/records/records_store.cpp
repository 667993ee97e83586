/*
 * SQL access for exam records, item answers, evaluation logs and AI analysis jobs, each function
 * running one or two prepared statements on the caller's connection. No function opens a
 * transaction of its own; callers group the calls. Lookups made for a learner filter on user_id,
 * so another learner's rows read as absent. AI analysis rows move through status 0 (queued), 2
 * (running), 1 (done) and -1 (failed). A run may write its outcome only while run_token still
 * holds the token that claim_analysis gave it.
 */
#include "api/records/records_store.hpp"

namespace kestrix::server::api::records {

// --- Attempts and answers ---------------------------------------------------------------------

std::optional<StoredRecord> find_own_record(storage::Connection& db, std::int64_t user_id,
                                            std::int64_t record_id) {
  // COALESCE turns an open record's NULL completed_at into 0. The StoredRecord fields are filled
  // in the column order of this SELECT.
  auto row = db.prepare(
      "SELECT id, paper_id, fast, complete, total_score, level_title, created_at, "
      "COALESCE(completed_at, 0) FROM exam_records WHERE id = ?1 AND user_id = ?2");
  row.bind_all(record_id, user_id);
  if (!row.step()) return std::nullopt;
  return StoredRecord{row.integer(0),      row.integer(1), static_cast<int>(row.integer(2)),
                      row.integer(3) != 0, row.real(4),    row.text(5),
                      row.integer(6),      row.integer(7)};
}

std::optional<std::int64_t> open_attempt(storage::Connection& db, std::int64_t user_id,
                                         std::int64_t paper_id) {
  // If several open attempts exist, the newest wins by ORDER BY id DESC LIMIT 1.
  auto open = db.prepare(
      "SELECT id FROM exam_records WHERE user_id = ?1 AND paper_id = ?2 AND complete = 0 "
      "ORDER BY id DESC LIMIT 1");
  open.bind_all(user_id, paper_id);
  if (open.step()) return open.integer(0);
  return std::nullopt;
}

std::int64_t insert_record(storage::Connection& db, std::int64_t user_id, std::int64_t paper_id,
                           int fast, std::int64_t now) {
  // Only four columns are set; the others take the table's defaults.
  db.prepare(
        "INSERT INTO exam_records (user_id, paper_id, fast, created_at) VALUES (?1, ?2, ?3, ?4)")
      .bind_all(user_id, paper_id, fast, now)
      .run();
  // last_insert_id belongs to this connection, so no other insert may run on it between the two
  // statements.
  return db.last_insert_id();
}

void complete_record(storage::Connection& db, std::int64_t record_id, double total_score,
                     const std::string& level_title, std::int64_t now) {
  // The current state is not checked: closing a closed record again overwrites its total, level
  // and completion time.
  db.prepare(
        "UPDATE exam_records SET complete = 1, total_score = ?2, level_title = ?3, "
        "completed_at = ?4 WHERE id = ?1")
      .bind_all(record_id, total_score, level_title, now)
      .run();
}

std::optional<ClosedAttempt> closed_by_same_answer(storage::Connection& db,
                                                   const FinalAnswer& answer, std::int64_t since) {
  // Matches only the learner's newest record of the paper, only when it is closed at or after
  // `since`, and only when its answer for this item has the same payload, transcript, usage time
  // and test id. This lets the caller recognise a repeat of the closing submission. If the newest
  // record is open, nothing matches, even when an older closed record would.
  auto row = db.prepare(R"sql(
      SELECT r.id, a.id, r.total_score, r.level_title
      FROM exam_records r JOIN exam_answers a ON a.record_id = r.id AND a.test_type = ?3
      WHERE r.id = (SELECT max(id) FROM exam_records WHERE user_id = ?1 AND paper_id = ?2)
        AND r.complete = 1 AND r.completed_at >= ?4
        AND a.payload = ?5 AND a.paper_result = ?6 AND a.usage_time = ?7 AND a.test_id = ?8)sql");
  row.bind_all(answer.user_id, answer.paper_id, answer.test_type, since, answer.payload_json,
               answer.paper_result, answer.usage_time, answer.test_id);
  if (!row.step()) return std::nullopt;
  return ClosedAttempt{row.integer(0), row.integer(1), row.real(2), row.text(3)};
}

bool evaluation_grades_other_answer(storage::Connection& db, std::int64_t evaluation_id,
                                    std::int64_t record_id, int test_type) {
  // A retry of the same item on the same record does not count. Example: evaluation 9 is stored on
  // record 5, type 2. Asking with (5, 2) gives false; asking with (5, 3) or (6, 2) gives true.
  auto row = db.prepare(
      "SELECT 1 FROM exam_answers WHERE evaluation_id = ?1 "
      "AND NOT (record_id = ?2 AND test_type = ?3) LIMIT 1");
  row.bind_all(evaluation_id, record_id, test_type);
  return row.step();
}

std::int64_t upsert_answer(storage::Connection& db, const StoredAnswer& answer, std::int64_t now) {
  // An id of 0 means no evaluation and is stored as NULL. NULL never equals ?1, so such answers
  // never count in evaluation_grades_other_answer.
  const std::optional<std::int64_t> evaluation =
      answer.evaluation_id != 0 ? std::optional(answer.evaluation_id) : std::nullopt;
  // ?14 fills both created_at and updated_at. On conflict, created_at, record_id and user_id are
  // kept and every other column is replaced. This includes evaluation_id, which becomes NULL when
  // the new answer has none.
  db.prepare(R"sql(
      INSERT INTO exam_answers (record_id, user_id, test_type, test_id, usage_time, payload,
                                mine_audio, zy_audio_url, paper_result, score, error_count, words,
                                evaluation_id, created_at, updated_at)
      VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?14)
      ON CONFLICT (record_id, test_type) DO UPDATE SET
        test_id = excluded.test_id, usage_time = excluded.usage_time, payload = excluded.payload,
        mine_audio = excluded.mine_audio, zy_audio_url = excluded.zy_audio_url,
        paper_result = excluded.paper_result, score = excluded.score,
        error_count = excluded.error_count, words = excluded.words,
        evaluation_id = excluded.evaluation_id, updated_at = excluded.updated_at)sql")
      .bind_all(answer.record_id, answer.user_id, answer.test_type, answer.test_id,
                answer.usage_time, answer.payload_json, answer.mine_audio, answer.zy_audio_url,
                answer.paper_result, answer.score, answer.error_count, answer.words_json,
                evaluation, now)
      .run();
  // The update branch inserts no row, so the id is read back by its unique key for both branches.
  auto stored = db.prepare("SELECT id FROM exam_answers WHERE record_id = ?1 AND test_type = ?2");
  stored.bind_all(answer.record_id, answer.test_type);
  if (!stored.step()) throw storage::DatabaseError("answer vanished after it was stored");
  return stored.integer(0);
}

std::optional<std::pair<std::string, std::string>> own_answer_audio(storage::Connection& db,
                                                                    std::int64_t user_id,
                                                                    std::int64_t answer_id) {
  auto row = db.prepare(
      "SELECT mine_audio, zy_audio_url FROM exam_answers WHERE id = ?1 AND user_id = ?2");
  row.bind_all(answer_id, user_id);
  if (!row.step()) return std::nullopt;
  // The pair is (mine_audio, zy_audio_url) in that order; renew_record_detail compares the second.
  return std::pair(row.text(0), row.text(1));
}

void update_answer_mine_audio(storage::Connection& db, std::int64_t answer_id,
                              const std::string& mine_audio, std::int64_t now) {
  // No ownership check happens here; the caller checks with own_answer_audio first.
  db.prepare("UPDATE exam_answers SET mine_audio = ?2, updated_at = ?3 WHERE id = ?1")
      .bind_all(answer_id, mine_audio, now)
      .run();
}

std::vector<std::pair<int, double>> answer_scores(storage::Connection& db, std::int64_t record_id) {
  // Each stored item yields one pair; unanswered items are simply absent.
  auto rows = db.prepare("SELECT test_type, score FROM exam_answers WHERE record_id = ?1");
  rows.bind_all(record_id);
  std::vector<std::pair<int, double>> scores;
  while (rows.step()) scores.emplace_back(static_cast<int>(rows.integer(0)), rows.real(1));
  return scores;
}

std::vector<AnswerDetail> record_answers(storage::Connection& db, std::int64_t record_id) {
  // The LEFT JOIN gives answers without an analysis row ai_status 0, the same as a queued one.
  // With no ORDER BY the row order is unspecified, so callers key answers by test_type.
  auto rows = db.prepare(
      "SELECT a.id, a.test_type, a.test_id, a.usage_time, a.mine_audio, a.zy_audio_url, "
      "a.paper_result, a.score, a.error_count, a.words, COALESCE(j.status, 0) "
      "FROM exam_answers a LEFT JOIN exam_ai_analyses j ON j.answer_id = a.id "
      "WHERE a.record_id = ?1");
  rows.bind_all(record_id);
  std::vector<AnswerDetail> answers;
  while (rows.step()) {
    answers.push_back({rows.integer(0), static_cast<int>(rows.integer(1)), rows.text(2),
                       rows.integer(3), rows.text(4), rows.text(5), rows.text(6), rows.real(7),
                       rows.integer(8), rows.text(9), rows.integer(10)});
  }
  return answers;
}

std::optional<AnswerRef> find_own_answer(storage::Connection& db, std::int64_t user_id,
                                         std::int64_t answer_id) {
  auto row = db.prepare(
      "SELECT id, record_id, test_type FROM exam_answers WHERE id = ?1 AND user_id = ?2");
  row.bind_all(answer_id, user_id);
  if (!row.step()) return std::nullopt;
  return AnswerRef{row.integer(0), row.integer(1), static_cast<int>(row.integer(2))};
}

std::optional<AnswerRef> own_topic_answer(storage::Connection& db, std::int64_t user_id,
                                          std::int64_t record_id) {
  // UNIQUE (record_id, test_type) allows at most one such row.
  auto row = db.prepare(
      "SELECT a.id, a.record_id FROM exam_answers a JOIN exam_records r ON r.id = a.record_id "
      "WHERE r.id = ?1 AND r.user_id = ?2 AND a.test_type = 4");
  row.bind_all(record_id, user_id);
  if (!row.step()) return std::nullopt;
  return AnswerRef{row.integer(0), row.integer(1), 4};
}

// --- Lists ------------------------------------------------------------------------------------

std::vector<FinishedRecord> finished_records(storage::Connection& db, std::int64_t user_id,
                                             int fast, const Page& page) {
  // (?2 = 0 OR r.fast = ?2) makes 0 match every kind. Newest completions come first, and id breaks
  // ties so pages do not overlap. The LEFT JOIN keeps records whose paper is gone, with an empty
  // title.
  auto rows = db.prepare(R"sql(
      SELECT r.id, r.total_score, r.level_title, r.created_at, r.completed_at, r.fast,
             COALESCE(p.title, '')
      FROM exam_records r LEFT JOIN papers p ON p.id = r.paper_id
      WHERE r.user_id = ?1 AND r.complete = 1 AND (?2 = 0 OR r.fast = ?2)
      ORDER BY r.completed_at DESC, r.id DESC LIMIT ?3 OFFSET ?4)sql");
  rows.bind_all(user_id, fast, page.limit, page.offset());
  std::vector<FinishedRecord> records;
  while (rows.step()) {
    records.push_back({rows.integer(0), rows.real(1), rows.text(2), rows.integer(3),
                       rows.integer(4), static_cast<int>(rows.integer(5)), rows.text(6)});
  }
  return records;
}

std::int64_t count_finished_records(storage::Connection& db, std::int64_t user_id, int fast) {
  // Uses the same filter as finished_records, so the count agrees with the listed rows.
  auto count = db.prepare(
      "SELECT count(*) FROM exam_records WHERE user_id = ?1 AND complete = 1 "
      "AND (?2 = 0 OR fast = ?2)");
  count.bind_all(user_id, fast);
  return count.step() ? count.integer(0) : 0;
}

std::vector<std::pair<double, std::int64_t>> finished_scores_since(storage::Connection& db,
                                                                   std::int64_t user_id, int fast,
                                                                   std::int64_t since) {
  // Oldest first, and the lower bound is inclusive: a record completed exactly at `since` is
  // included.
  auto rows = db.prepare(R"sql(
      SELECT total_score, completed_at FROM exam_records
      WHERE user_id = ?1 AND complete = 1 AND (?2 = 0 OR fast = ?2) AND completed_at >= ?3
      ORDER BY completed_at, id)sql");
  rows.bind_all(user_id, fast, since);
  std::vector<std::pair<double, std::int64_t>> scores;
  while (rows.step()) scores.emplace_back(rows.real(0), rows.integer(1));
  return scores;
}

std::vector<BestResult> best_results(storage::Connection& db, int fast, const Page& page) {
  // ROW_NUMBER picks each learner's best: highest score, then earliest completion, then lowest id.
  // Example: 92 at time 100 and 92 at time 200 keep the record from time 100. The outer query
  // ranks the kept rows by the same order before paging.
  auto rows = db.prepare(R"sql(
      WITH best AS (
        SELECT id, user_id, total_score, level_title, completed_at,
               ROW_NUMBER() OVER (PARTITION BY user_id
                                  ORDER BY total_score DESC, completed_at, id) AS nth
        FROM exam_records WHERE complete = 1 AND fast = ?1)
      SELECT b.id, b.user_id, b.total_score, b.level_title, u.nickname, u.avatar,
             u.mock_exam_avatar, u.mobile
      FROM best b JOIN users u ON u.id = b.user_id
      WHERE b.nth = 1
      ORDER BY b.total_score DESC, b.completed_at, b.id
      LIMIT ?2 OFFSET ?3)sql");
  rows.bind_all(fast, page.limit, page.offset());
  std::vector<BestResult> results;
  while (rows.step()) {
    results.push_back({rows.integer(0), rows.integer(1), rows.real(2), rows.text(3), rows.text(4),
                       rows.text(5), rows.text(6), rows.text(7)});
  }
  return results;
}

std::int64_t count_ranked_learners(storage::Connection& db, int fast) {
  // Counts learners rather than records, one per learner as in best_results.
  auto count = db.prepare(
      "SELECT count(DISTINCT user_id) FROM exam_records WHERE complete = 1 AND fast = ?1");
  count.bind_all(fast);
  return count.step() ? count.integer(0) : 0;
}

// --- Evaluation logs --------------------------------------------------------------------------

std::int64_t paper_log_bytes_since(storage::Connection& db, std::int64_t user_id,
                                   std::int64_t since) {
  // length(CAST(content AS BLOB)) counts bytes, not characters, and COALESCE turns an empty sum
  // into 0. Only rows strictly later than `since` count.
  auto stored = db.prepare(
      "SELECT COALESCE(SUM(length(CAST(content AS BLOB))), 0) FROM exam_paper_logs "
      "WHERE user_id = ?1 AND created_at > ?2");
  stored.bind_all(user_id, since);
  // An aggregate always returns one row, so the step result is not checked.
  stored.step();
  return stored.integer(0);
}

std::int64_t insert_paper_log(storage::Connection& db, std::int64_t user_id, std::int64_t paper_id,
                              int text_type, std::int64_t fast, const std::string& content_json,
                              std::int64_t now) {
  db.prepare(
        "INSERT INTO exam_paper_logs (user_id, paper_id, text_type, fast, content, created_at) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6)")
      .bind_all(user_id, paper_id, text_type, fast, content_json, now)
      .run();
  return db.last_insert_id();
}

// --- AI analysis jobs -------------------------------------------------------------------------

std::optional<AnalysisState> find_analysis(storage::Connection& db, std::int64_t answer_id) {
  auto row = db.prepare(
      "SELECT status, score, content, error, analysis FROM exam_ai_analyses WHERE answer_id = ?1");
  row.bind_all(answer_id);
  if (!row.step()) return std::nullopt;
  return AnalysisState{row.integer(0), row.real(1), row.text(2), row.text(3), row.text(4)};
}

void delete_analysis(storage::Connection& db, std::int64_t answer_id) {
  db.prepare("DELETE FROM exam_ai_analyses WHERE answer_id = ?1").bind_all(answer_id).run();
}

bool create_analysis_job(storage::Connection& db, std::int64_t answer_id, std::int64_t now) {
  // An existing job of any status is left as it is. changes() is 1 only when this call created the
  // row.
  db.prepare(
        "INSERT INTO exam_ai_analyses (answer_id, status, created_at) VALUES (?1, 0, ?2) "
        "ON CONFLICT (answer_id) DO NOTHING")
      .bind_all(answer_id, now)
      .run();
  return db.changes() == 1;
}

bool requeue_failed_analysis(storage::Connection& db, std::int64_t answer_id) {
  // Only a failed job marked retryable is requeued. The error and token are cleared, but the runs
  // count is kept.
  db.prepare(
        "UPDATE exam_ai_analyses SET status = 0, retryable = 0, error = NULL, run_token = '' "
        "WHERE answer_id = ?1 AND status = -1 AND retryable = 1")
      .bind_all(answer_id)
      .run();
  return db.changes() == 1;
}

std::vector<std::int64_t> recover_analysis_jobs(storage::Connection& db) {
  // Running jobs go back to queued with an empty token, so a finish_analysis or abandon_analysis
  // carrying an older token no longer matches. The queued ids are returned oldest first.
  db.prepare("UPDATE exam_ai_analyses SET status = 0, run_token = '' WHERE status = 2").run();
  auto queued =
      db.prepare("SELECT answer_id FROM exam_ai_analyses WHERE status = 0 ORDER BY created_at");
  std::vector<std::int64_t> jobs;
  while (queued.step()) jobs.push_back(queued.integer(0));
  return jobs;
}

bool claim_analysis(storage::Connection& db, std::int64_t answer_id, const std::string& token) {
  // A job can only be claimed from queued. When two callers race, exactly one sees changes() == 1
  // and gets its token stored, and runs is incremented.
  db.prepare(
        "UPDATE exam_ai_analyses SET status = 2, run_token = ?2, runs = runs + 1 "
        "WHERE answer_id = ?1 AND status = 0")
      .bind_all(answer_id, token)
      .run();
  return db.changes() == 1;
}

std::optional<StoredTopicAnswer> find_topic_answer(storage::Connection& db,
                                                   std::int64_t answer_id) {
  // Looked up by answer id alone, with no user filter.
  auto row = db.prepare(
      "SELECT payload, paper_result, mine_audio, zy_audio_url, usage_time "
      "FROM exam_answers WHERE id = ?1");
  row.bind_all(answer_id);
  if (!row.step()) return std::nullopt;
  return StoredTopicAnswer{row.text(0), row.text(1), row.text(2), row.text(3),
                           static_cast<int>(row.integer(4))};
}

void finish_analysis(storage::Connection& db, std::int64_t answer_id, const std::string& token,
                     const AnalysisResult& result, std::int64_t now) {
  // The run_token condition means a run whose token has been reset or replaced writes nothing.
  // status becomes 1 when the result is ok and -1 otherwise.
  db.prepare(
        "UPDATE exam_ai_analyses SET status = ?3, score = ?4, content = ?5, error = ?6, "
        "analysis = ?7, retryable = ?8, finished_at = ?9 WHERE answer_id = ?1 AND run_token = ?2")
      .bind_all(answer_id, token, result.ok ? 1 : -1, result.score, result.content, result.error,
                result.analysis_json, result.retryable ? 1 : 0, now)
      .run();
}

void abandon_analysis(storage::Connection& db, std::int64_t answer_id, const std::string& token) {
  // Marks the job failed and retryable under the same token guard, so requeue_failed_analysis can
  // queue it again.
  db.prepare(
        "UPDATE exam_ai_analyses SET status = -1, retryable = 1, error = '分析失败，请重试' "
        "WHERE answer_id = ?1 AND run_token = ?2")
      .bind_all(answer_id, token)
      .run();
}

}  // namespace kestrix::server::api::records
