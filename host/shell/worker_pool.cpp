#include "shell/worker_pool.hpp"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

namespace kestrix::shell {

// Shared with the threads, which are detached: a thread may still be leaving after the pool is
// gone.
struct WorkerPool::State {
  explicit State(PoolLimits pool_limits) : limits(pool_limits) {}

  const PoolLimits limits;
  std::mutex mutex;
  std::condition_variable ready;  // a task was queued, or the pool is stopping
  std::condition_variable ended;  // a thread left
  std::deque<std::function<void()>> tasks;
  unsigned threads = 0;
  unsigned idle = 0;  // threads waiting for a task
  bool stopping = false;
  std::stop_source stop;
};

void WorkerPool::work(const std::shared_ptr<State>& state) {
  auto& s = *state;
  std::unique_lock lock(s.mutex);
  while (true) {
    ++s.idle;
    const bool woken = s.ready.wait_for(lock, s.limits.idle_timeout,
                                        [&s] { return s.stopping || !s.tasks.empty(); });
    --s.idle;
    if (s.stopping) break;
    if (!woken) {
      if (s.threads > s.limits.core_threads) break;
      continue;
    }
    auto task = std::move(s.tasks.front());
    s.tasks.pop_front();
    lock.unlock();
    task();
    task = nullptr;  // whatever the task holds is released outside the lock
    lock.lock();
  }
  --s.threads;
  s.ended.notify_all();
}

WorkerPool::WorkerPool(PoolLimits limits) : state_(std::make_shared<State>(limits)) {}

WorkerPool::~WorkerPool() {
  shutdown(std::chrono::milliseconds::zero(), std::chrono::milliseconds::zero());
  std::unique_lock lock(state_->mutex);
  state_->ended.wait(lock, [this] { return state_->threads == 0; });
}

bool WorkerPool::shutdown(std::chrono::milliseconds settle, std::chrono::milliseconds grace) {
  {
    std::deque<std::function<void()>> dropped;  // destroyed once the lock is released
    std::lock_guard lock(state_->mutex);
    state_->stopping = true;
    dropped.swap(state_->tasks);
    state_->ready.notify_all();
  }
  auto all_ended = [this] { return state_->threads == 0; };
  std::unique_lock lock(state_->mutex);
  if (state_->ended.wait_for(lock, settle, all_ended)) return true;
  lock.unlock();
  state_->stop.request_stop();  // outside the lock: stop callbacks run here
  lock.lock();
  return state_->ended.wait_for(lock, grace, all_ended);
}

std::stop_token WorkerPool::stop_token() const { return state_->stop.get_token(); }

void WorkerPool::post(std::function<void()> task) {
  std::lock_guard lock(state_->mutex);
  if (state_->stopping) return;
  if (state_->tasks.size() >= state_->idle && state_->threads < state_->limits.max_threads) {
    try {
      std::thread([state = state_] { work(state); }).detach();
      ++state_->threads;
    } catch (const std::system_error&) {
      // The task waits for a running thread; with none, it could never run.
      if (state_->threads == 0) throw;
    }
  }
  state_->tasks.push_back(std::move(task));
  state_->ready.notify_one();
}

unsigned WorkerPool::thread_count() const {
  std::lock_guard lock(state_->mutex);
  return state_->threads;
}

WorkerPool command_pool() {
  PoolLimits limits;
  limits.core_threads = std::max(2u, std::thread::hardware_concurrency());
  return WorkerPool(limits);
}

}  // namespace kestrix::shell
