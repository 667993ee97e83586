#include "api/records/record_submission.hpp"

#include <ctime>
#include <optional>

#include "api/learning/error_book.hpp"
#include "api/records/answer_scoring.hpp"
#include "api/records/exam_scoring.hpp"

namespace kestrix::server::api::records {
namespace {

// Seconds within which an identical final answer counts as a retry of the one already stored.
constexpr std::int64_t kReplayWindow = 600;

std::optional<std::int64_t> open_attempt(storage::Connection& db, std::int64_t user_id,
                                         std::int64_t paper_id) {
  auto open = db.prepare(
      "SELECT id FROM exam_records WHERE user_id = ?1 AND paper_id = ?2 AND complete = 0 "
      "ORDER BY id DESC LIMIT 1");
  open.bind_all(user_id, paper_id);
  if (open.step()) return open.integer(0);
  return std::nullopt;
}

// The exam repeats its last submission when it did not see the answer (a lost reply); that
// must not open a second exam holding only the last item.
std::optional<SubmissionResult> replayed_completion(
    storage::Connection& db, const AnswerSubmission& submission, std::int64_t paper_id,
    const std::string& payload_text, const std::string& paper_result, std::int64_t now) {
  auto row = db.prepare(R"sql(
      SELECT r.id, a.id, r.total_score, r.level_title
      FROM exam_records r JOIN exam_answers a ON a.record_id = r.id AND a.test_type = ?3
      WHERE r.id = (SELECT max(id) FROM exam_records WHERE user_id = ?1 AND paper_id = ?2)
        AND r.complete = 1 AND r.completed_at >= ?4
        AND a.payload = ?5 AND a.paper_result = ?6 AND a.usage_time = ?7 AND a.test_id = ?8)sql");
  row.bind_all(submission.user_id, paper_id, submission.test_type, now - kReplayWindow,
               payload_text, paper_result, submission.usage_time, submission.test_id);
  if (!row.step()) return std::nullopt;
  SubmissionResult result;
  result.record_id = row.integer(0);
  result.answer_id = row.integer(1);
  result.completed = true;
  result.total_score = row.real(2);
  result.level_title = row.text(3);
  return result;
}

}  // namespace

ItemScores record_scores(storage::Connection& db, std::int64_t record_id) {
  ItemScores scores;
  auto rows = db.prepare("SELECT test_type, score FROM exam_answers WHERE record_id = ?1");
  rows.bind_all(record_id);
  while (rows.step()) {
    const auto type = rows.integer(0);
    if (type >= 1 && type <= kItemCount) scores.item[type] = rows.real(1);
  }
  scores.total = total_score(scores.item[1], scores.item[2], scores.item[3], scores.item[4]);
  scores.level = level_title(scores.total);
  return scores;
}

SubmissionResult submit_answer(storage::Connection& db, const ExamPaper& paper,
                               const AnswerSubmission& submission) {
  // Scoring needs no database; do it before taking the write lock.
  const ScoredAnswer scored = score_answer(paper, submission.test_type, submission.payload,
                                           submission.paper_result, submission.usage_time);
  const std::string payload_text =
      submission.payload.dump(-1, ' ', false, json::error_handler_t::replace);
  const std::string words_text = scored.words.dump(-1, ' ', false, json::error_handler_t::replace);
  const std::string paper_result =
      submission.test_type == 4 ? scored.transcript : submission.paper_result;
  const auto now = static_cast<std::int64_t>(std::time(nullptr));

  SubmissionResult result;
  storage::Transaction transaction(db);
  if (auto open = open_attempt(db, submission.user_id, paper.id)) {
    result.record_id = *open;
  } else {
    if (submission.complete) {
      if (auto replay =
              replayed_completion(db, submission, paper.id, payload_text, paper_result, now)) {
        transaction.commit();
        return *replay;
      }
    }
    db.prepare(
          "INSERT INTO exam_records (user_id, paper_id, fast, created_at) VALUES (?1, ?2, ?3, ?4)")
        .bind_all(submission.user_id, paper.id, paper.fast, now)
        .run();
    result.record_id = db.last_insert_id();
  }

  db.prepare(R"sql(
      INSERT INTO exam_answers (record_id, user_id, test_type, test_id, usage_time, payload,
                                mine_audio, zy_audio_url, paper_result, score, error_count, words,
                                created_at, updated_at)
      VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?13)
      ON CONFLICT (record_id, test_type) DO UPDATE SET
        test_id = excluded.test_id, usage_time = excluded.usage_time, payload = excluded.payload,
        mine_audio = excluded.mine_audio, zy_audio_url = excluded.zy_audio_url,
        paper_result = excluded.paper_result, score = excluded.score,
        error_count = excluded.error_count, words = excluded.words,
        updated_at = excluded.updated_at)sql")
      .bind_all(result.record_id, submission.user_id, submission.test_type, submission.test_id,
                submission.usage_time, payload_text, submission.mine_audio, scored.speech.audio_url,
                paper_result, scored.score, scored.error_count, words_text, now)
      .run();
  {
    auto answer = db.prepare("SELECT id FROM exam_answers WHERE record_id = ?1 AND test_type = ?2");
    answer.bind_all(result.record_id, submission.test_type);
    if (!answer.step()) throw storage::DatabaseError("answer vanished after it was stored");
    result.answer_id = answer.integer(0);
  }
  // An analysis of the answer that was replaced no longer describes it.
  db.prepare("DELETE FROM exam_ai_analyses WHERE answer_id = ?1").bind_all(result.answer_id).run();
  // The answer's mistakes join the learner's error book in the same transaction.
  record_mistakes(db, submission.user_id, submission.test_type, scored.words, paper.title,
                  submission.mine_audio);

  if (submission.complete) {
    const ItemScores scores = record_scores(db, result.record_id);
    db.prepare(
          "UPDATE exam_records SET complete = 1, total_score = ?2, level_title = ?3, "
          "completed_at = ?4 WHERE id = ?1")
        .bind_all(result.record_id, scores.total, scores.level, now)
        .run();
    result.completed = true;
    result.total_score = scores.total;
    result.level_title = scores.level;
  }
  transaction.commit();
  return result;
}

}  // namespace kestrix::server::api::records
