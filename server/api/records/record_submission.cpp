#include "api/records/record_submission.hpp"

#include <ctime>
#include <optional>

#include "api/api_call.hpp"
#include "api/learning/error_book.hpp"
#include "api/records/answer_scoring.hpp"
#include "api/records/exam_scoring.hpp"
#include "api/records/records_store.hpp"
#include "api/speech_service/speech_store.hpp"

namespace kestrix::server::api::records {
namespace {

// Seconds within which an identical final answer counts as a retry of the one already stored.
constexpr std::int64_t kReplayWindow = 600;

const json kNothingEvaluated = nullptr;

// The evaluation is the learner's from its first use, and grades one answer only.
void take_evaluation(storage::Connection& db, const AnswerSubmission& submission,
                     std::int64_t record_id) {
  if (!submission.evaluation) return;
  const std::int64_t id = submission.evaluation->id;
  if (!speech::claim_evaluation(db, id, submission.user_id)) {
    throw ApiError("该录音的评测已被其他考生提交，不能重复使用");
  }
  if (evaluation_grades_other_answer(db, id, record_id, submission.test_type)) {
    throw ApiError("该录音的评测已提交过，不能用于其他作答");
  }
}

}  // namespace

ItemScores record_scores(storage::Connection& db, std::int64_t record_id) {
  ItemScores scores;
  for (const auto& [type, score] : answer_scores(db, record_id)) {
    if (type >= 1 && type <= kItemCount) scores.item[type] = score;
  }
  scores.total = total_score(scores.item[1], scores.item[2], scores.item[3], scores.item[4]);
  scores.level = level_title(scores.total);
  return scores;
}

SubmissionResult submit_answer(storage::GroupCommit& writes, const ExamPaper& paper,
                               const AnswerSubmission& submission) {
  // Scoring needs no database: it is done before the answer joins a group commit.
  const json& graded = submission.evaluation ? submission.evaluation->result : kNothingEvaluated;
  const ScoredAnswer scored = score_answer(paper, submission.test_type, graded,
                                           submission.paper_result, submission.usage_time);
  const std::string payload_text = graded.dump(-1, ' ', false, json::error_handler_t::replace);
  const std::string words_text = scored.words.dump(-1, ' ', false, json::error_handler_t::replace);
  const std::string paper_result =
      submission.test_type == 4 ? scored.transcript : submission.paper_result;
  const auto now = static_cast<std::int64_t>(std::time(nullptr));
  const ErrorBookChanges mistakes = error_book_changes(submission.test_type, scored.words);

  return writes.run([&](storage::Connection& db) {
    SubmissionResult result;
    storage::Transaction transaction(db);
    if (auto open = open_attempt(db, submission.user_id, paper.id)) {
      result.record_id = *open;
    } else {
      // The exam repeats its last submission when it did not see the answer (a lost reply); that
      // must not open a second exam holding only the last item.
      if (submission.complete) {
        const FinalAnswer final_answer{submission.user_id, paper.id,     submission.test_type,
                                       payload_text,       paper_result, submission.usage_time,
                                       submission.test_id};
        if (auto replay = closed_by_same_answer(db, final_answer, now - kReplayWindow)) {
          transaction.commit();
          result.record_id = replay->record_id;
          result.answer_id = replay->answer_id;
          result.completed = true;
          result.total_score = replay->total_score;
          result.level_title = replay->level_title;
          return result;
        }
      }
      result.record_id = insert_record(db, submission.user_id, paper.id, paper.fast, now);
    }

    take_evaluation(db, submission, result.record_id);
    result.answer_id = upsert_answer(
        db,
        {result.record_id, submission.user_id, submission.test_type, submission.test_id,
         submission.usage_time, payload_text, submission.mine_audio,
         submission.evaluation ? submission.evaluation->address : "", paper_result, scored.score,
         scored.error_count, words_text, submission.evaluation ? submission.evaluation->id : 0},
        now);
    // An analysis of the answer that was replaced no longer describes it.
    delete_analysis(db, result.answer_id);
    // The answer's mistakes join the learner's error book in the same transaction.
    apply_error_book_changes(db, submission.user_id, mistakes, paper.title, submission.mine_audio);

    if (submission.complete) {
      const ItemScores scores = record_scores(db, result.record_id);
      complete_record(db, result.record_id, scores.total, scores.level, now);
      result.completed = true;
      result.total_score = scores.total;
      result.level_title = scores.level;
    }
    transaction.commit();
    return result;
  });
}

}  // namespace kestrix::server::api::records
