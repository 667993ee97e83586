// The pool on which asynchronous commands run, one task per call. It grows while every thread is
// busy, so a call blocked on the network never holds up the others, up to a bound; threads above
// the core count retire when idle.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <stop_token>

namespace kestrix::shell {

struct PoolLimits {
  unsigned core_threads = 2;                      // kept once started, even when idle
  unsigned max_threads = 32;                      // further tasks wait for a free thread
  std::chrono::milliseconds idle_timeout{30000};  // after which a thread above the core retires
};

class WorkerPool {
 public:
  explicit WorkerPool(PoolLimits limits);
  // Stops at once as shutdown() does, then waits for the running tasks however long they take.
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Throws std::system_error only when no thread exists and none can be started.
  void post(std::function<void()> task);

  unsigned thread_count() const;

  // Requested by shutdown(); long tasks observe it and give up.
  std::stop_token stop_token() const;

  // Drops the tasks that have not started (later posts are dropped too), lets the running ones
  // finish for up to `settle`, then requests stop and waits up to `grace` more. False when some
  // are still running: a task that ignores the request is not waited for.
  bool shutdown(std::chrono::milliseconds settle, std::chrono::milliseconds grace);

 private:
  struct State;
  static void work(const std::shared_ptr<State>& state);

  std::shared_ptr<State> state_;
};

// The pool the application runs its asynchronous commands on.
WorkerPool command_pool();

}  // namespace kestrix::shell
