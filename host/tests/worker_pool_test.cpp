/*
 * Tests how WorkerPool grows from its core count to its maximum while every thread is busy,
 * retires idle threads above the core, and shuts down in two phases: a settle time in which
 * running tasks may finish, then a stop request with a grace wait, dropping tasks still queued.
 * BlockedTasks hands out tasks that keep their thread until release(), so a test can fix exactly
 * how many threads are busy. settles_at polls thread_count() because retirement happens on the
 * pool's own threads, not in the test's call.
 */
#include "shell/worker_pool.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <latch>
#include <memory>
#include <mutex>
#include <thread>

namespace kestrix::shell {
namespace {

// Tasks that wait until the test lets them finish, counting how many have started.
class BlockedTasks {
 public:
  std::function<void()> task() {
    // Each task counts its start under the mutex and notifies, so wait_started can see it, then
    // waits on released_. Because release() sets a flag, a task that starts after release() passes
    // straight through instead of blocking.
    return [this] {
      std::unique_lock lock(mutex_);
      ++started_;
      changed_.notify_all();
      changed_.wait(lock, [this] { return released_; });
    };
  }
  void wait_started(int count) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return started_ >= count; });
  }
  int started() {
    std::lock_guard lock(mutex_);
    return started_;
  }
  void release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int started_ = 0;
  bool released_ = false;
};

// Polls until the pool has `count` threads; the bound only keeps a broken run from hanging.
bool settles_at(const WorkerPool& pool, unsigned count) {
  // 3000 polls of 10 ms cap a broken run at about 30 seconds.
  for (int i = 0; i < 3000 && pool.thread_count() != count; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return pool.thread_count() == count;
}

TEST(WorkerPool, GrowsWhileEveryThreadIsBusyUpToItsBound) {
  BlockedTasks tasks;
  // With one core thread and a maximum of three, five blocked tasks make the pool grow to three
  // busy threads while two stay queued.
  WorkerPool pool({.core_threads = 1, .max_threads = 3, .idle_timeout = std::chrono::minutes(1)});
  for (int i = 0; i < 5; ++i) pool.post(tasks.task());
  tasks.wait_started(3);
  EXPECT_EQ(pool.thread_count(), 3u);
  EXPECT_EQ(tasks.started(), 3) << "the others wait for a free thread";
  tasks.release();
  // Once released, the two queued tasks must still start on the freed threads, showing they were
  // kept rather than lost.
  tasks.wait_started(5);
}

TEST(WorkerPool, ThreadsAboveTheCoreRetireWhenIdle) {
  BlockedTasks tasks;
  WorkerPool pool(
      {.core_threads = 2, .max_threads = 4, .idle_timeout = std::chrono::milliseconds(20)});
  // The 20 ms idle timeout lets the two threads above the core of two retire soon after the
  // release.
  for (int i = 0; i < 4; ++i) pool.post(tasks.task());
  tasks.wait_started(4);
  EXPECT_EQ(pool.thread_count(), 4u);
  tasks.release();
  EXPECT_TRUE(settles_at(pool, 2)) << pool.thread_count() << " threads";
  // The core threads take new work.
  pool.post(tasks.task());
  tasks.wait_started(5);
  // An idle core thread takes the task, so no third thread is started.
  EXPECT_EQ(pool.thread_count(), 2u);
}

TEST(WorkerPool, ShutdownDropsWaitingTasksAndDoesNotWaitForBlockedOnes) {
  BlockedTasks tasks;
  std::atomic<int> ran{0};
  {
    WorkerPool pool({.core_threads = 1, .max_threads = 1, .idle_timeout = std::chrono::minutes(1)});
    pool.post(tasks.task());
    // The single thread is held by the blocked task, so these three stay queued behind it.
    for (int i = 0; i < 3; ++i) pool.post([&ran] { ++ran; });
    tasks.wait_started(1);
    // The blocked task ignores the request, so the short grace runs out.
    EXPECT_FALSE(pool.shutdown(std::chrono::milliseconds(0), std::chrono::milliseconds(50)));
    EXPECT_TRUE(pool.stop_token().stop_requested());
    pool.post([&ran] { ++ran; });
    // Lets the blocked task return so its thread can finish before the pool is destroyed at the
    // end of the block.
    tasks.release();
  }
  EXPECT_EQ(ran, 0) << "neither the waiting tasks nor later ones ran";
}

TEST(WorkerPool, ShutdownWaitsForTasksThatStopWhenAsked) {
  WorkerPool pool({.core_threads = 1, .max_threads = 4, .idle_timeout = std::chrono::minutes(1)});
  // The latch lets the test wait until all three tasks run; with a maximum of four, each blocked
  // task gets its own thread.
  std::latch running(3);
  for (int i = 0; i < 3; ++i) {
    pool.post([&pool, &running] {
      running.count_down();
      std::mutex mutex;
      std::condition_variable_any never;
      std::unique_lock lock(mutex);
      // The predicate is never true, so this wait returns only once the pool's stop token is
      // requested.
      never.wait(lock, pool.stop_token(), [] { return false; });
    });
  }
  running.wait();
  // Every task returns once stop is requested, so shutdown finishes within the grace, reports true
  // and leaves no threads.
  EXPECT_TRUE(pool.shutdown(std::chrono::milliseconds(0), std::chrono::minutes(1)));
  EXPECT_EQ(pool.thread_count(), 0u);
}

TEST(WorkerPool, ShutdownLetsRunningTasksFinishBeforeAskingThemToStop) {
  WorkerPool pool({.core_threads = 1, .max_threads = 1, .idle_timeout = std::chrono::minutes(1)});
  std::latch running(1);
  std::promise<void> release;
  // Starts true so that a task which never reached its check would also fail the final
  // expectation.
  std::atomic<bool> asked_to_stop{true};
  pool.post([&pool, &running, &asked_to_stop, finish = release.get_future().share()] {
    running.count_down();
    finish.wait();
    asked_to_stop = pool.stop_token().stop_requested();
  });
  // Waits behind the running task; shutdown drops it, which tells the test shutdown has begun.
  std::promise<void> dropped;
  // A null shared_ptr with a deleter: the deleter fires when its last copy is destroyed, which
  // after the reset below is the queued task's copy, destroyed when shutdown drops it.
  auto signal_drop = std::shared_ptr<void>(nullptr, [&dropped](void*) { dropped.set_value(); });
  pool.post([signal_drop] {});
  signal_drop.reset();
  running.wait();

  // Shutdown runs on another thread because it blocks through the settle time while the running
  // task waits for `finish`.
  auto shutting_down = std::async(std::launch::async, [&pool] {
    return pool.shutdown(std::chrono::minutes(1), std::chrono::minutes(1));
  });
  // Waiting for the drop proves shutdown has begun before the task is released; otherwise the task
  // could finish first and the test would prove nothing.
  dropped.get_future().wait();
  release.set_value();
  EXPECT_TRUE(shutting_down.get());
  // The token is read after `finish`, so false shows no stop was requested while the task finished
  // inside the settle time.
  EXPECT_FALSE(asked_to_stop) << "the task finished within the settle time";
}

}  // namespace
}  // namespace kestrix::shell
