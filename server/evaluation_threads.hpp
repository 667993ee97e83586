// The threads that evaluate speech: CPU work shared by the speech service's sessions and the
// evaluations requested over HTTP, as many as the machine has cores, so that evaluation never runs
// on the network threads or the API workers.
#pragma once

#include <atomic>
#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>
#include <cstddef>
#include <future>
#include <stdexcept>
#include <type_traits>

namespace kestrix::server {

// More callers are waiting for evaluations than the server lets wait.
class EvaluationsBusy : public std::runtime_error {
 public:
  EvaluationsBusy() : std::runtime_error("every evaluation thread is taken") {}
};

class EvaluationThreads {
 public:
  // `most_waiting`: callers of run() that may wait at once.
  EvaluationThreads(unsigned threads, std::size_t most_waiting);
  // Lets what was posted finish.
  ~EvaluationThreads() { join(); }

  boost::asio::thread_pool& pool() { return pool_; }
  void join() { pool_.join(); }

  // Runs `job` on the threads and waits for its answer (or exception). Throws EvaluationsBusy,
  // without running it, when `most_waiting` callers are waiting already.
  template <typename Job>
  auto run(Job job) -> std::invoke_result_t<Job&> {
    if (waiting_.fetch_add(1) >= most_waiting_) {
      --waiting_;
      throw EvaluationsBusy();
    }
    struct Leave {
      std::atomic<std::size_t>& waiting;
      ~Leave() { --waiting; }
    } leave{waiting_};
    std::packaged_task<std::invoke_result_t<Job&>()> task(std::move(job));
    auto answer = task.get_future();
    boost::asio::post(pool_, [&task] { task(); });
    return answer.get();
  }

  // Cores, and at least two: one long evaluation never holds up every other.
  static unsigned default_threads();

 private:
  boost::asio::thread_pool pool_;
  const std::size_t most_waiting_;
  std::atomic<std::size_t> waiting_{0};
};

}  // namespace kestrix::server
