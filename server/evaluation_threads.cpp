/*
 * Sizes the evaluation pool; `default_threads` gives at least two, even when hardware_concurrency
 * reports 0.
 */
#include "evaluation_threads.hpp"

#include <algorithm>
#include <thread>

namespace kestrix::server {

EvaluationThreads::EvaluationThreads(unsigned threads, std::size_t most_waiting)
    : pool_(threads), most_waiting_(most_waiting) {}

unsigned EvaluationThreads::default_threads() {
  return std::max(2u, std::thread::hardware_concurrency());
}

}  // namespace kestrix::server
