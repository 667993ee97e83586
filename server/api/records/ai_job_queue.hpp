// Runs AI analyses of topic-speaking answers on a background thread.
//
// The job's state lives in exam_ai_analyses, so polling needs no lock here: a job is created
// once per answer (the row's primary key), claimed once (status 0 → 2 in one statement) and its
// result is written in one transaction by the run that claimed it. Jobs left queued or running
// by a server that stopped are picked up again when the next one starts.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>

#include "server_context.hpp"

namespace kestrix::server::api::records {

class AiJobQueue {
 public:
  explicit AiJobQueue(ServerContext& context);
  ~AiJobQueue();  // finishes the job in hand; queued jobs stay queued in the database
  AiJobQueue(const AiJobQueue&) = delete;
  AiJobQueue& operator=(const AiJobQueue&) = delete;

  // Creates the answer's job unless it exists and queues it; true when this call created it.
  bool start(std::int64_t answer_id);
  // A failed job whose failure may pass (not a missing answer) is queued again.
  bool retry(std::int64_t answer_id);

 private:
  void enqueue(std::int64_t answer_id);
  void recover();
  void run();
  void process(std::int64_t answer_id);

  ServerContext& context_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::int64_t> queue_;
  bool stopping_ = false;
  std::thread worker_;
};

}  // namespace kestrix::server::api::records
