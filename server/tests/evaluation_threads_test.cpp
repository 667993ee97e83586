/*
 * Checks that EvaluationThreads runs each job on a thread other than the caller's, hands back the
 * job's value, and rethrows the job's exception to the caller. It also checks that a caller who
 * arrives while the allowed number of callers are already inside run gets EvaluationsBusy at once,
 * and that the refusal ends when a running job finishes.
 */
#include "evaluation_threads.hpp"

#include <gtest/gtest.h>

#include <latch>
#include <stdexcept>
#include <thread>

namespace kestrix::server {
namespace {

TEST(EvaluationThreads, RunAJobOnTheirOwnThreadAndAnswerItsResult) {
  EvaluationThreads threads(2, 4);
  const auto caller = std::this_thread::get_id();
  EXPECT_NE(threads.run([] { return std::this_thread::get_id(); }), caller);
  EXPECT_EQ(threads.run([] { return 42; }), 42);
  EXPECT_THROW(threads.run([]() -> int { throw std::invalid_argument("bad audio"); }),
               std::invalid_argument);
}

// A caller beyond the bound is refused at once instead of queueing behind the others.
TEST(EvaluationThreads, RefuseCallersBeyondThoseAllowedToWait) {
  EvaluationThreads threads(2, 1);
  std::latch release(1);
  std::latch entered(1);
  std::thread waiting([&] {
    threads.run([&] {
      entered.count_down();
      release.wait();
      return 0;
    });
  });
  // Waiting on entered means the first job is surely inside run before the second call, so the
  // refusal cannot depend on which thread starts first.
  entered.wait();
  EXPECT_THROW(threads.run([] { return 0; }), EvaluationsBusy)
      << "a thread is free, but no room to wait";
  // The held job is released and its thread joined before the last call, so its place is surely
  // free again.
  release.count_down();
  waiting.join();
  EXPECT_EQ(threads.run([] { return 7; }), 7) << "room again once it is done";
}

}  // namespace
}  // namespace kestrix::server
