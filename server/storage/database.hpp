// SQLite in WAL mode behind a small pool of connections; every value is a bound parameter.
#pragma once

#include <sqlite3.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kestrix::server::storage {

class DatabaseError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Another writer held the lock for longer than the busy wait: worth trying again later.
class DatabaseBusy : public DatabaseError {
 public:
  using DatabaseError::DatabaseError;
};

struct Null {};

inline constexpr std::chrono::milliseconds kDefaultBusyWait = std::chrono::seconds(5);

class Statement {
 public:
  Statement(sqlite3_stmt* statement, sqlite3* db) : statement_(statement), db_(db) {}
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  Statement(Statement&& other) noexcept;
  ~Statement();

  Statement& bind(int index, std::int64_t value);
  Statement& bind(int index, int value) { return bind(index, static_cast<std::int64_t>(value)); }
  Statement& bind(int index, double value);
  Statement& bind(int index, std::string_view value);
  Statement& bind(int index, const std::string& value) { return bind(index, std::string_view(value)); }
  Statement& bind(int index, const char* value) { return bind(index, std::string_view(value)); }
  Statement& bind(int index, Null);
  template <typename T>
  Statement& bind(int index, const std::optional<T>& value) {
    return value ? bind(index, *value) : bind(index, Null{});
  }

  // Binds the values to ?1, ?2, ... in order.
  template <typename... Values>
  Statement& bind_all(const Values&... values) {
    int index = 0;
    (bind(++index, values), ...);
    return *this;
  }

  // Advances to the next row; false when there is none (the statement has run to its end).
  bool step();
  // Runs a statement that returns no rows.
  void run();

  bool is_null(int column) const;
  std::int64_t integer(int column) const;
  double real(int column) const;
  std::string text(int column) const;

 private:
  sqlite3_stmt* statement_;
  sqlite3* db_;
};

class Connection {
 public:
  explicit Connection(const std::filesystem::path& file,
                      std::chrono::milliseconds busy_wait = kDefaultBusyWait);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  void exec(std::string_view sql);
  // A cached prepared statement, reset and cleared when the returned handle goes.
  Statement prepare(std::string_view sql);
  std::int64_t last_insert_id() const;
  int changes() const;
  bool in_transaction() const;

  // Runs `action` once the transaction under way has ended, committed or rolled back (at once when
  // there is none): what another connection reads before then is still the old state.
  void after_transaction(std::function<void()> action);

 private:
  friend class Transaction;
  void transaction_ended() noexcept;

  sqlite3* db_ = nullptr;
  int busy_retries_ = 0;
  std::unordered_map<std::string, sqlite3_stmt*> cache_;
  std::vector<std::function<void()>> after_transaction_;
};

// BEGIN IMMEDIATE … COMMIT; rolls back when left without commit(). Inside a transaction the
// connection already has (a caller's, or a group commit's) it is a savepoint of that transaction
// instead, so that writes compose: all-or-nothing on their own, committed with the caller's.
class Transaction {
 public:
  explicit Transaction(Connection& connection);
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  void commit();

 private:
  Connection& connection_;
  bool nested_;
  bool done_ = false;
};

class Database {
 public:
  // A statement that finds the database locked retries for up to `busy_wait`, then throws
  // DatabaseBusy. The file is created readable by its owner only.
  explicit Database(std::filesystem::path file,
                    std::chrono::milliseconds busy_wait = kDefaultBusyWait);

  class Lease {
   public:
    Lease(Database& database, std::unique_ptr<Connection> connection)
        : database_(database), connection_(std::move(connection)) {}
    Lease(Lease&&) = default;
    ~Lease();
    Connection& operator*() { return *connection_; }
    Connection* operator->() { return connection_.get(); }

   private:
    Database& database_;
    std::unique_ptr<Connection> connection_;
  };

  // A connection for this caller alone until the lease ends.
  Lease lease();
  const std::filesystem::path& file() const { return file_; }

 private:
  std::filesystem::path file_;
  std::chrono::milliseconds busy_wait_;
  std::mutex mutex_;
  std::vector<std::unique_ptr<Connection>> idle_;
};

}  // namespace kestrix::server::storage
