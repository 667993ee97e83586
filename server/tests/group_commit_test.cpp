/*
 * Exercises storage::GroupCommit against a real database file in a fresh temporary folder. Callers
 * on many threads hand jobs to run and check three things. A caller is answered only once its
 * writes are committed. A throwing job loses only its own writes, including a nested Transaction
 * it committed. A write lock held elsewhere fails the group with DatabaseBusy, keeps nothing, and
 * does not stop later jobs.
 */
#include "storage/group_commit.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <filesystem>
#include <stdexcept>
#include <thread>
#include <vector>

namespace kestrix::server {
namespace {

class GroupCommitTest : public ::testing::Test {
 protected:
  GroupCommitTest() {
    // Each test starts from an empty table t, created through a leased connection before the test
    // body runs.
    db_.lease()->exec("CREATE TABLE t (id INTEGER PRIMARY KEY, writer INTEGER, value TEXT)");
  }
  ~GroupCommitTest() override { std::filesystem::remove_all(dir_); }

  // mkdtemp fills in the XXXXXX in place, which is why the pattern is copied into a mutable string
  // first.
  static std::filesystem::path temporary_folder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kestrix-group-XXXXXX").string();
    return mkdtemp(pattern.data());
  }

  // The condition is pasted into the SQL text as is, so only fixed literals are passed here. The
  // default "1" counts every row.
  std::int64_t count(const char* where = "1") {
    auto rows = db_.lease()->prepare(std::string("SELECT count(*) FROM t WHERE ") + where);
    rows.step();
    return rows.integer(0);
  }

  // dir_ is declared before db_ because members are initialised in declaration order, and the
  // database path needs the folder.
  std::filesystem::path dir_ = temporary_folder();
  storage::Database db_{dir_ / "test.db", std::chrono::milliseconds(300)};
};

void insert(storage::Connection& db, int writer, const char* value) {
  db.prepare("INSERT INTO t (writer, value) VALUES (?1, ?2)").bind_all(writer, value).run();
}

TEST_F(GroupCommitTest, EveryCallerIsAnsweredAfterItsWritesAreCommitted) {
  storage::GroupCommit writes(db_, 16);
  std::atomic<int> unseen{0};
  std::vector<std::thread> callers;
  // 16 callers each make 50 calls, so 800 rows are expected in the end.
  for (int w = 0; w < 16; ++w) {
    callers.emplace_back([&, w] {
      for (int i = 0; i < 50; ++i) {
        const std::int64_t id = writes.run([&](storage::Connection& db) {
          insert(db, w, "x");
          return db.last_insert_id();
        });
        // Answered means committed: a connection of its own sees the row at once.
        auto reader = db_.lease();
        auto row = reader->prepare("SELECT count(*) FROM t WHERE id = ?1");
        row.bind_all(id);
        row.step();
        // A row that a separate connection cannot see right after run returns counts as unseen, so
        // the expected total is zero.
        if (row.integer(0) != 1) ++unseen;
      }
    });
  }
  for (auto& caller : callers) caller.join();
  EXPECT_EQ(count(), 16 * 50);
  EXPECT_EQ(unseen, 0);
}

TEST_F(GroupCommitTest, AFailingJobLosesOnlyItsOwnWrites) {
  storage::GroupCommit writes(db_);
  std::vector<std::thread> callers;
  std::atomic<int> refused{0};
  for (int w = 0; w < 8; ++w) {
    callers.emplace_back([&, w] {
      try {
        // Each job writes a "kept" row and an "inner" row. Odd writers then throw, so the expected
        // counts show that both rows of a failing job are dropped, even the one committed through
        // the inner Transaction.
        writes.run([&](storage::Connection& db) {
          insert(db, w, "kept");
          // A write of its own that composes: all-or-nothing with the job.
          storage::Transaction inner(db);
          insert(db, w, "inner");
          inner.commit();
          if (w % 2 == 1) throw std::invalid_argument("refused");
        });
      } catch (const std::invalid_argument&) {
        ++refused;
      }
    });
  }
  for (auto& caller : callers) caller.join();
  EXPECT_EQ(refused, 4);
  // The 4 even writers keep 2 rows each, for 8 rows, and the 4 odd writers keep none.
  EXPECT_EQ(count("writer % 2 = 0"), 8);
  EXPECT_EQ(count("writer % 2 = 1"), 0);
}

TEST_F(GroupCommitTest, ALockedDatabaseFailsTheGroupAndKeepsNothing) {
  storage::GroupCommit writes(db_);
  auto other = db_.lease();
  // The other connection takes the write lock with BEGIN IMMEDIATE and holds it while the group
  // tries to commit.
  other->exec("BEGIN IMMEDIATE");
  EXPECT_THROW(writes.run([](storage::Connection& db) { insert(db, 1, "x"); }),
               storage::DatabaseBusy);
  other->exec("ROLLBACK");
  // After the lock is released, the count is still zero, so the failed job's insert was not kept.
  EXPECT_EQ(count(), 0);
  writes.run([](storage::Connection& db) { insert(db, 1, "x"); });
  EXPECT_EQ(count(), 1) << "the writer goes on after a failed group";
}

}  // namespace
}  // namespace kestrix::server
