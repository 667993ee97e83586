/*
 * Ties the analysis of topic answers to one worker thread. start and retry change the job's row
 * first, and only when that took effect do they put the answer id on an in-memory deque; run pops
 * ids and hands them to process. The deque and stopping_ are shared under mutex_ and signalled
 * through wake_. process claims the row with a fresh token and writes the outcome in one
 * transaction under that token.
 */
#include "api/records/ai_job_queue.hpp"

#include <ctime>
#include <iostream>
#include <string>

#include "api/records/ai_analysis.hpp"
#include "api/records/records_store.hpp"
#include "api/session_tokens.hpp"

namespace kestrix::server::api::records {
namespace {

std::int64_t now_seconds() { return static_cast<std::int64_t>(std::time(nullptr)); }

}  // namespace

AiJobQueue::AiJobQueue(ServerContext& context) : context_(context) {
  // recover runs before the thread exists, so the recovered ids are already in the deque when run
  // first looks.
  recover();
  worker_ = std::thread([this] { run(); });
}

AiJobQueue::~AiJobQueue() {
  {
    std::lock_guard lock(mutex_);
    // Set under the lock so the worker cannot miss it between testing its predicate and waiting.
    stopping_ = true;
  }
  wake_.notify_all();
  worker_.join();
}

void AiJobQueue::recover() {
  // A run that was cut off by a stop wrote nothing; it starts over.
  const auto queued = recover_analysis_jobs(*context_.db.lease());
  std::lock_guard lock(mutex_);
  queue_.insert(queue_.end(), queued.begin(), queued.end());
}

bool AiJobQueue::start(std::int64_t answer_id) {
  const bool created = create_analysis_job(*context_.db.lease(), answer_id, now_seconds());
  if (created) enqueue(answer_id);
  return created;
}

bool AiJobQueue::retry(std::int64_t answer_id) {
  const bool requeued = requeue_failed_analysis(*context_.db.lease(), answer_id);
  if (requeued) enqueue(answer_id);
  return requeued;
}

void AiJobQueue::enqueue(std::int64_t answer_id) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(answer_id);
  }
  wake_.notify_one();
}

void AiJobQueue::run() {
  for (;;) {
    std::int64_t answer_id = 0;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      // Stopping wins over a non-empty deque; ids still in it are not processed in this run.
      if (stopping_) return;
      answer_id = queue_.front();
      queue_.pop_front();
    }
    // An exception from process is logged and the loop moves on to the next id, so one job cannot
    // stop the worker.
    try {
      process(answer_id);
    } catch (const std::exception& error) {
      // The job stays as the database has it; the log says why.
      std::cerr << "AI analysis of answer " << answer_id << " failed: " << error.what()
                << std::endl;
    }
  }
}

void AiJobQueue::process(std::int64_t answer_id) {
  auto db = context_.db.lease();
  // A new token for each run; finish_analysis and abandon_analysis are given the same one.
  const std::string token = random_hex(16);
  if (!claim_analysis(*db, answer_id, token))
    return;  // taken by another run, or replaced meanwhile

  AnalysisOutcome outcome;
  bool retryable = false;
  try {
    if (auto stored = find_topic_answer(*db, answer_id)) {
      TopicAnswerForAnalysis answer;
      // Parsed without exceptions; a payload that does not parse becomes null rather than failing
      // the job.
      answer.payload = json::parse(stored->payload_json, nullptr, false);
      if (answer.payload.is_discarded()) answer.payload = nullptr;
      answer.paper_result = stored->paper_result;
      answer.mine_audio = stored->mine_audio;
      answer.zy_audio_url = stored->zy_audio_url;
      answer.usage_time = stored->usage_time;
      outcome = analyse_topic_answer(answer);
    } else {
      // A missing answer is recorded as a failure with retryable left false.
      outcome.error = "答题记录不存在";
    }
  } catch (const std::exception& error) {
    std::cerr << "AI analysis of answer " << answer_id << ": " << error.what() << std::endl;
    // An analysis that threw is recorded as a failure with retryable set, unlike a missing answer.
    outcome = AnalysisOutcome{};
    outcome.error = "分析失败，请重试";
    retryable = true;
  }

  try {
    storage::Transaction transaction(*db);
    finish_analysis(
        *db, answer_id, token,
        {outcome.ok, outcome.score, outcome.content, outcome.error,
         outcome.analysis.dump(-1, ' ', false, json::error_handler_t::replace), retryable},
        now_seconds());
    transaction.commit();
  } catch (const std::exception&) {
    // Not left "running" for ever: the learner's retry starts it again.
    abandon_analysis(*db, answer_id, token);
    // Rethrown so run logs why the write failed.
    throw;
  }
}

}  // namespace kestrix::server::api::records
