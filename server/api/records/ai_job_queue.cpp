#include "api/records/ai_job_queue.hpp"

#include <ctime>
#include <iostream>
#include <string>

#include "api/records/ai_analysis.hpp"
#include "api/session_tokens.hpp"

namespace kestrix::server::api::records {
namespace {

std::int64_t now_seconds() { return static_cast<std::int64_t>(std::time(nullptr)); }

}  // namespace

AiJobQueue::AiJobQueue(ServerContext& context) : context_(context) {
  recover();
  worker_ = std::thread([this] { run(); });
}

AiJobQueue::~AiJobQueue() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  worker_.join();
}

void AiJobQueue::recover() {
  auto db = context_.db.lease();
  // A run that was cut off by a stop wrote nothing; it starts over.
  db->prepare("UPDATE exam_ai_analyses SET status = 0, run_token = '' WHERE status = 2").run();
  auto queued =
      db->prepare("SELECT answer_id FROM exam_ai_analyses WHERE status = 0 ORDER BY created_at");
  std::lock_guard lock(mutex_);
  while (queued.step()) queue_.push_back(queued.integer(0));
}

bool AiJobQueue::start(std::int64_t answer_id) {
  bool created = false;
  {
    auto db = context_.db.lease();
    db->prepare(
          "INSERT INTO exam_ai_analyses (answer_id, status, created_at) VALUES (?1, 0, ?2) "
          "ON CONFLICT (answer_id) DO NOTHING")
        .bind_all(answer_id, now_seconds())
        .run();
    created = db->changes() == 1;
  }
  if (created) enqueue(answer_id);
  return created;
}

bool AiJobQueue::retry(std::int64_t answer_id) {
  bool requeued = false;
  {
    auto db = context_.db.lease();
    db->prepare(
          "UPDATE exam_ai_analyses SET status = 0, retryable = 0, error = NULL, run_token = '' "
          "WHERE answer_id = ?1 AND status = -1 AND retryable = 1")
        .bind_all(answer_id)
        .run();
    requeued = db->changes() == 1;
  }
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
      if (stopping_) return;
      answer_id = queue_.front();
      queue_.pop_front();
    }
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
  const std::string token = random_hex(16);
  db->prepare(
        "UPDATE exam_ai_analyses SET status = 2, run_token = ?2, runs = runs + 1 "
        "WHERE answer_id = ?1 AND status = 0")
      .bind_all(answer_id, token)
      .run();
  if (db->changes() != 1) return;  // taken by another run, or replaced meanwhile

  AnalysisOutcome outcome;
  bool retryable = false;
  try {
    TopicAnswerForAnalysis answer;
    bool found = false;
    {
      auto row = db->prepare(
          "SELECT payload, paper_result, mine_audio, zy_audio_url, usage_time "
          "FROM exam_answers WHERE id = ?1");
      row.bind_all(answer_id);
      if (row.step()) {
        found = true;
        answer.payload = json::parse(row.text(0), nullptr, false);
        if (answer.payload.is_discarded()) answer.payload = nullptr;
        answer.paper_result = row.text(1);
        answer.mine_audio = row.text(2);
        answer.zy_audio_url = row.text(3);
        answer.usage_time = static_cast<int>(row.integer(4));
      }
    }
    if (found)
      outcome = analyse_topic_answer(answer);
    else
      outcome.error = "答题记录不存在";
  } catch (const std::exception& error) {
    std::cerr << "AI analysis of answer " << answer_id << ": " << error.what() << std::endl;
    outcome = AnalysisOutcome{};
    outcome.error = "分析失败，请重试";
    retryable = true;
  }

  try {
    storage::Transaction transaction(*db);
    db->prepare(
          "UPDATE exam_ai_analyses SET status = ?3, score = ?4, content = ?5, error = ?6, "
          "analysis = ?7, retryable = ?8, finished_at = ?9 WHERE answer_id = ?1 AND run_token = ?2")
        .bind_all(answer_id, token, outcome.ok ? 1 : -1, outcome.score, outcome.content,
                  outcome.error,
                  outcome.analysis.dump(-1, ' ', false, json::error_handler_t::replace),
                  retryable ? 1 : 0, now_seconds())
        .run();
    transaction.commit();
  } catch (const std::exception&) {
    // Not left "running" for ever: the learner's retry starts it again.
    db->prepare(
          "UPDATE exam_ai_analyses SET status = -1, retryable = 1, error = '分析失败，请重试' "
          "WHERE answer_id = ?1 AND run_token = ?2")
        .bind_all(answer_id, token)
        .run();
    throw;
  }
}

}  // namespace kestrix::server::api::records
