// Writes of many callers committed together. Each job runs on one writer thread in its own
// savepoint of a shared transaction, and its caller is answered only once that transaction has
// committed: a busy server pays one commit for many answers, and nothing acknowledged is lost. A
// job that throws rolls back its own writes alone; its caller gets the exception.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>

#include "storage/database.hpp"

namespace kestrix::server::storage {

class GroupCommit {
 public:
  explicit GroupCommit(Database& database, std::size_t most_per_commit = 64);
  // Jobs already queued are still run and committed.
  ~GroupCommit();
  GroupCommit(const GroupCommit&) = delete;
  GroupCommit& operator=(const GroupCommit&) = delete;

  // Runs `job(connection)` in the next group and waits for its commit; answers what it answers.
  template <typename Job>
  auto run(Job&& job) -> std::invoke_result_t<Job&, Connection&> {
    using Result = std::invoke_result_t<Job&, Connection&>;
    if constexpr (std::is_void_v<Result>) {
      execute([&](Connection& db) { job(db); });
    } else {
      std::optional<Result> result;
      execute([&](Connection& db) { result.emplace(job(db)); });
      return std::move(*result);
    }
  }

 private:
  struct Pending {
    std::function<void(Connection&)> body;
    std::promise<void> done;
  };

  void execute(std::function<void(Connection&)> body);
  void write_loop();
  void commit_group(std::deque<Pending>& group);

  Database& database_;
  const std::size_t most_per_commit_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Pending> queue_;
  bool stopping_ = false;
  std::thread writer_;
};

}  // namespace kestrix::server::storage
