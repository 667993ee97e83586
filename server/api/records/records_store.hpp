// Every SQL statement of the records area: exam attempts, their item answers, evaluation logs and
// AI analysis jobs. Handlers and views validate and shape answers; these read and write rows.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "api/paging.hpp"
#include "storage/database.hpp"

namespace kestrix::server::api::records {

// --- Attempts and answers ---------------------------------------------------------------------

struct StoredRecord {
  std::int64_t id = 0;
  std::int64_t paper_id = 0;
  int fast = 0;
  bool complete = false;
  double total_score = 0;
  std::string level_title;
  std::int64_t created_at = 0;
  std::int64_t completed_at = 0;  // 0 while open
};

// The learner's own record; nullopt for anyone else's.
std::optional<StoredRecord> find_own_record(storage::Connection& db, std::int64_t user_id,
                                            std::int64_t record_id);
// The learner's latest attempt at the paper that is not complete.
std::optional<std::int64_t> open_attempt(storage::Connection& db, std::int64_t user_id,
                                         std::int64_t paper_id);
std::int64_t insert_record(storage::Connection& db, std::int64_t user_id, std::int64_t paper_id,
                           int fast, std::int64_t now);
void complete_record(storage::Connection& db, std::int64_t record_id, double total_score,
                     const std::string& level_title, std::int64_t now);

// What identifies a repeated final submission: the same item answer again.
struct FinalAnswer {
  std::int64_t user_id = 0;
  std::int64_t paper_id = 0;
  int test_type = 0;
  std::string payload_json;
  std::string paper_result;
  int usage_time = 0;
  std::string test_id;
};

struct ClosedAttempt {
  std::int64_t record_id = 0;
  std::int64_t answer_id = 0;
  double total_score = 0;
  std::string level_title;
};

// The learner's latest attempt at the paper when it was closed since `since` by this very answer.
std::optional<ClosedAttempt> closed_by_same_answer(storage::Connection& db,
                                                   const FinalAnswer& answer, std::int64_t since);

struct StoredAnswer {
  std::int64_t record_id = 0;
  std::int64_t user_id = 0;
  int test_type = 0;
  std::string test_id;
  int usage_time = 0;
  std::string payload_json;
  std::string mine_audio;
  std::string zy_audio_url;
  std::string paper_result;
  double score = 0;
  int error_count = 0;
  std::string words_json;
  std::int64_t evaluation_id = 0;  // the speech service's evaluation it was graded from; 0 none
};

// True when the evaluation graded an answer other than the item of that record.
bool evaluation_grades_other_answer(storage::Connection& db, std::int64_t evaluation_id,
                                    std::int64_t record_id, int test_type);
// Stores the item's answer, replacing an earlier one of the same record and item in place, and
// answers its id.
std::int64_t upsert_answer(storage::Connection& db, const StoredAnswer& answer, std::int64_t now);
// The learner's own answer's addresses: `zy_audio_url` is the recording it was graded from.
std::optional<std::pair<std::string, std::string>> own_answer_audio(storage::Connection& db,
                                                                    std::int64_t user_id,
                                                                    std::int64_t answer_id);
// Sets the learner's copy of the recording.
void update_answer_mine_audio(storage::Connection& db, std::int64_t answer_id,
                              const std::string& mine_audio, std::int64_t now);
// (test type, score) of each answer of the record.
std::vector<std::pair<int, double>> answer_scores(storage::Connection& db, std::int64_t record_id);

struct AnswerDetail {
  std::int64_t id = 0;
  int test_type = 0;
  std::string test_id;
  std::int64_t usage_time = 0;
  std::string mine_audio;
  std::string zy_audio_url;
  std::string paper_result;
  double score = 0;
  std::int64_t error_count = 0;
  std::string words_json;
  std::int64_t ai_status = 0;  // 0 when no analysis was asked for
};

std::vector<AnswerDetail> record_answers(storage::Connection& db, std::int64_t record_id);

struct AnswerRef {
  std::int64_t answer_id = 0;
  std::int64_t record_id = 0;
  int test_type = 0;
};

// The learner's own answer; nullopt for anyone else's.
std::optional<AnswerRef> find_own_answer(storage::Connection& db, std::int64_t user_id,
                                         std::int64_t answer_id);
// The topic-speaking answer of the learner's record.
std::optional<AnswerRef> own_topic_answer(storage::Connection& db, std::int64_t user_id,
                                          std::int64_t record_id);

// --- Lists ------------------------------------------------------------------------------------

struct FinishedRecord {
  std::int64_t id = 0;
  double total_score = 0;
  std::string level_title;
  std::int64_t created_at = 0;
  std::int64_t completed_at = 0;
  int fast = 0;
  std::string paper_title;  // empty when the paper is gone
};

// Newest first; `fast` 0 means every kind.
std::vector<FinishedRecord> finished_records(storage::Connection& db, std::int64_t user_id,
                                             int fast, const Page& page);
std::int64_t count_finished_records(storage::Connection& db, std::int64_t user_id, int fast);
// (total score, completed at) of each finished record since `since`, oldest first.
std::vector<std::pair<double, std::int64_t>> finished_scores_since(storage::Connection& db,
                                                                   std::int64_t user_id, int fast,
                                                                   std::int64_t since);

struct BestResult {
  std::int64_t record_id = 0;
  std::int64_t user_id = 0;
  double total_score = 0;
  std::string level_title;
  std::string nickname;
  std::string avatar;
  std::string mock_exam_avatar;
  std::string mobile;
};

// Each learner's best finished record of that kind, best first, earlier first among equals.
std::vector<BestResult> best_results(storage::Connection& db, int fast, const Page& page);
std::int64_t count_ranked_learners(storage::Connection& db, int fast);

// --- Evaluation logs --------------------------------------------------------------------------

std::int64_t paper_log_bytes_since(storage::Connection& db, std::int64_t user_id,
                                   std::int64_t since);
std::int64_t insert_paper_log(storage::Connection& db, std::int64_t user_id, std::int64_t paper_id,
                              int text_type, std::int64_t fast, const std::string& content_json,
                              std::int64_t now);

// --- AI analysis jobs -------------------------------------------------------------------------

struct AnalysisState {
  std::int64_t status = 0;  // 0 queued, 2 running, 1 done, -1 failed
  double score = 0;
  std::string content;
  std::string error;
  std::string analysis_json;
};

std::optional<AnalysisState> find_analysis(storage::Connection& db, std::int64_t answer_id);
// An analysis of an answer that was replaced no longer describes it.
void delete_analysis(storage::Connection& db, std::int64_t answer_id);
// True when this call created the job.
bool create_analysis_job(storage::Connection& db, std::int64_t answer_id, std::int64_t now);
// A failed job marked retryable goes back to the queue; true when it did.
bool requeue_failed_analysis(storage::Connection& db, std::int64_t answer_id);
// Runs cut off by a stop start over; answers the queued jobs, oldest first.
std::vector<std::int64_t> recover_analysis_jobs(storage::Connection& db);
// Claims a queued job for the run `token`; false when another run has it.
bool claim_analysis(storage::Connection& db, std::int64_t answer_id, const std::string& token);

struct StoredTopicAnswer {
  std::string payload_json;
  std::string paper_result;
  std::string mine_audio;
  std::string zy_audio_url;
  int usage_time = 0;
};

std::optional<StoredTopicAnswer> find_topic_answer(storage::Connection& db, std::int64_t answer_id);

struct AnalysisResult {
  bool ok = false;
  double score = 0;
  std::string content;
  std::string error;
  std::string analysis_json;
  bool retryable = false;
};

// Written only by the run that claimed the job.
void finish_analysis(storage::Connection& db, std::int64_t answer_id, const std::string& token,
                     const AnalysisResult& result, std::int64_t now);
// The run could not write its result: failed and retryable, not left running.
void abandon_analysis(storage::Connection& db, std::int64_t answer_id, const std::string& token);

}  // namespace kestrix::server::api::records
