// Storing an item answer of a simulated exam, and closing the exam with its scores.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "api/records/answer_evaluation.hpp"
#include "api/records/exam_paper.hpp"
#include "storage/database.hpp"
#include "storage/group_commit.hpp"

namespace kestrix::server::api::records {

using nlohmann::json;

struct AnswerSubmission {
  std::int64_t user_id = 0;
  int test_type = 0;
  std::string test_id;
  int usage_time = 0;  // already kept within the evaluation's recording
  // What the answer is graded from; none when the exam submitted no evaluation.
  std::optional<AnswerEvaluation> evaluation;
  std::string mine_audio;
  std::string paper_result;
  bool complete = false;
};

struct SubmissionResult {
  std::int64_t record_id = 0;
  std::int64_t answer_id = 0;
  bool completed = false;
  double total_score = 0;
  std::string level_title;
};

// Adds the answer to the learner's open attempt at the paper (the latest record not yet
// complete), starting one when there is none; an answer to the same item replaces the earlier
// one. `complete` closes the attempt with its four item scores, total and level. Answers once
// the answer is committed, together with others arriving meanwhile.
//
// The evaluation becomes the learner's: refused (ApiError) when another learner has used it, or
// when it already graded another answer (a retry of the same item of the same attempt is not
// another answer).
SubmissionResult submit_answer(storage::GroupCommit& writes, const ExamPaper& paper,
                               const AnswerSubmission& submission);

struct ItemScores {
  double item[5] = {0, 0, 0, 0, 0};  // index = test type
  double total = 0;
  std::string level;
};

// The record's item scores (0 for an item without an answer), total and level.
ItemScores record_scores(storage::Connection& db, std::int64_t record_id);

}  // namespace kestrix::server::api::records
