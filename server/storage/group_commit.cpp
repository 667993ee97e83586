/*
 * A single writer thread takes queued jobs in groups of at most most_per_commit_ and runs each
 * group in one transaction on a leased connection, each job in its own savepoint. Callers block in
 * execute on a future that is settled only after the group's commit ends: with the job's own
 * exception, the group's failure, or success. Once the destructor sets stopping_, execute refuses
 * new jobs, and the loop drains the queue before it exits.
 */
#include "storage/group_commit.hpp"

namespace kestrix::server::storage {

GroupCommit::GroupCommit(Database& database, std::size_t most_per_commit)
    : database_(database), most_per_commit_(most_per_commit == 0 ? 1 : most_per_commit) {
  writer_ = std::thread([this] { write_loop(); });
}

GroupCommit::~GroupCommit() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  writer_.join();
}

void GroupCommit::execute(std::function<void(Connection&)> body) {
  std::future<void> committed;
  {
    std::lock_guard lock(mutex_);
    if (stopping_) throw DatabaseError("the server is stopping");
    // Queued under the same lock as stopping_, so no job can arrive after the loop's last check of
    // an empty queue.
    queue_.push_back({std::move(body), {}});
    committed = queue_.back().done.get_future();
  }
  wake_.notify_one();
  committed.get();
}

void GroupCommit::write_loop() {
  for (;;) {
    std::deque<Pending> group;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      // The loop ends only with the queue empty, so stopping still runs every job already queued.
      if (queue_.empty()) return;  // stopping, and nothing left
      while (!queue_.empty() && group.size() < most_per_commit_) {
        group.push_back(std::move(queue_.front()));
        queue_.pop_front();
      }
    }
    commit_group(group);
  }
}

void GroupCommit::commit_group(std::deque<Pending>& group) {
  auto db = database_.lease();
  std::vector<std::exception_ptr> failures(group.size());
  try {
    Transaction transaction(*db);
    for (std::size_t i = 0; i < group.size(); ++i) {
      try {
        // A throwing job's savepoint is rolled back by this destructor, and the rest of the group
        // goes on.
        Transaction job(*db);
        group[i].body(*db);
        job.commit();
      } catch (...) {
        // Failures are held back until the outer commit has settled, so no caller is answered
        // before its group is committed.
        failures[i] = std::current_exception();
      }
    }
    transaction.commit();
  } catch (...) {
    // The group's transaction could not start or commit (the database stayed locked): no job's
    // writes were kept, and each caller learns why.
    for (auto& pending : group) pending.done.set_exception(std::current_exception());
    return;
  }
  for (std::size_t i = 0; i < group.size(); ++i) {
    if (failures[i])
      group[i].done.set_exception(failures[i]);
    else
      group[i].done.set_value();
  }
}

}  // namespace kestrix::server::storage
