/*
 * Wraps SQLite in RAII handles. A Connection opens the file in WAL mode and caches each prepared
 * statement by its SQL text. It hands out Statement handles that reset and clear that cached
 * statement when they go, so the next prepare of the same text can reuse it. Failures become
 * DatabaseError, or DatabaseBusy when the primary code is BUSY or LOCKED. Transaction opens an
 * immediate transaction or, inside one, a savepoint, and only the outermost one's end runs what
 * after_transaction queued. Database keeps idle connections in a mutex-guarded list; a Lease takes
 * one (or opens a new one) and puts it back when it ends.
 */
#include "storage/database.hpp"

#include <chrono>
#include <thread>
#include <utility>

#include "storage/private_files.hpp"

namespace kestrix::server::storage {
namespace {

// SQLite's own busy timeout sleeps in steps of up to 100 ms, which shows as long tail latency when
// writers queue; waiting in short steps hands the lock on as soon as it is free.
constexpr auto kBusyStep = std::chrono::microseconds(100);

// SQLite calls this with the count of earlier calls for the same lock wait: returning 0 gives up,
// so the statement fails with SQLITE_BUSY, and returning 1 retries after one 100 µs sleep. With
// the default 5 s wait that is 5,000,000 / 100 = 50,000 retries.
int wait_briefly(void* retries, int attempts) {
  if (attempts >= *static_cast<const int*>(retries)) return 0;
  std::this_thread::sleep_for(kBusyStep);
  return 1;
}

[[noreturn]] void fail(int result, std::string message) {
  // Only the primary code is compared, so callers can tell a lock held too long, worth retrying,
  // from every other failure.
  if (result == SQLITE_BUSY || result == SQLITE_LOCKED) throw DatabaseBusy(message);
  throw DatabaseError(message);
}

// SQLITE_DONE and SQLITE_ROW are the normal results of sqlite3_step, so they pass alongside
// SQLITE_OK.
void check(int result, sqlite3* db, std::string_view what) {
  if (result != SQLITE_OK && result != SQLITE_DONE && result != SQLITE_ROW) {
    // The low byte of an extended code is its primary code, so for example SQLITE_BUSY_SNAPSHOT
    // becomes SQLITE_BUSY and raises DatabaseBusy.
    fail(sqlite3_extended_errcode(db) & 0xff, std::string(what) + ": " + sqlite3_errmsg(db));
  }
}

}  // namespace

// The moved-from handle is nulled so that only the new one resets the shared statement; neither
// finalizes it, because the Connection's cache owns it.
Statement::Statement(Statement&& other) noexcept : statement_(other.statement_), db_(other.db_) {
  other.statement_ = nullptr;
}

// Resetting and clearing bindings returns the cached statement to a fresh state for the next
// prepare of the same SQL.
Statement::~Statement() {
  if (statement_ == nullptr) return;
  sqlite3_reset(statement_);
  sqlite3_clear_bindings(statement_);
}

Statement& Statement::bind(int index, std::int64_t value) {
  check(sqlite3_bind_int64(statement_, index, value), db_, "bind");
  return *this;
}

Statement& Statement::bind(int index, double value) {
  check(sqlite3_bind_double(statement_, index, value), db_, "bind");
  return *this;
}

Statement& Statement::bind(int index, std::string_view value) {
  // SQLITE_TRANSIENT makes SQLite copy the text, so the viewed buffer need not outlive the bind.
  check(sqlite3_bind_text64(statement_, index, value.data(), value.size(), SQLITE_TRANSIENT, SQLITE_UTF8),
        db_, "bind");
  return *this;
}

Statement& Statement::bind(int index, Null) {
  check(sqlite3_bind_null(statement_, index), db_, "bind");
  return *this;
}

// check throws on any error, so false here means SQLITE_DONE only.
bool Statement::step() {
  int result = sqlite3_step(statement_);
  check(result, db_, "step");
  return result == SQLITE_ROW;
}

// Steps until done, discarding any rows the statement yields.
void Statement::run() {
  while (step()) {
  }
}

bool Statement::is_null(int column) const { return sqlite3_column_type(statement_, column) == SQLITE_NULL; }

std::int64_t Statement::integer(int column) const { return sqlite3_column_int64(statement_, column); }

double Statement::real(int column) const { return sqlite3_column_double(statement_, column); }

// A NULL column gives a null pointer and so an empty string; the byte count is read after the text
// call so that it matches the text returned.
std::string Statement::text(int column) const {
  const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
  return data == nullptr ? std::string() : std::string(data, sqlite3_column_bytes(statement_, column));
}

// The wait becomes a whole count of 100 µs steps; a wait under 100 µs gives 0 retries, so a locked
// database fails at once.
Connection::Connection(const std::filesystem::path& file, std::chrono::milliseconds busy_wait)
    : busy_retries_(static_cast<int>(std::chrono::microseconds(busy_wait) / kBusyStep)) {
  int result = sqlite3_open_v2(file.c_str(), &db_,
                               SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (result != SQLITE_OK) {
    // On failure the handle may still exist and must be closed; a null handle means the open could
    // not even allocate one.
    std::string message = db_ != nullptr ? sqlite3_errmsg(db_) : "out of memory";
    sqlite3_close(db_);
    throw DatabaseError("open " + file.string() + ": " + message);
  }
  // The handler reads busy_retries_ through its address, which stays valid because a Connection
  // cannot be copied or moved.
  sqlite3_busy_handler(db_, wait_briefly, &busy_retries_);
  // Foreign-key enforcement is a per-connection setting, so every new connection turns it on.
  exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=ON;");
}

Connection::~Connection() {
  // Cached statements are finalized before closing, since sqlite3_close refuses while statements
  // are still open.
  for (auto& [sql, statement] : cache_) sqlite3_finalize(statement);
  sqlite3_close(db_);
}

// sqlite3_exec needs a zero-terminated string, hence the copy; it runs each statement in the text
// in turn.
void Connection::exec(std::string_view sql) {
  char* error = nullptr;
  std::string text(sql);
  if (const int result = sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &error);
      result != SQLITE_OK) {
    std::string message = error != nullptr ? error : "unknown error";
    sqlite3_free(error);
    fail(result & 0xff, "exec: " + message);
  }
}

// Keyed by exact SQL text, so two spellings of one query are prepared twice. A handle from here
// must be gone before the same SQL is prepared again, as both would drive one sqlite3_stmt.
Statement Connection::prepare(std::string_view sql) {
  std::string key(sql);
  auto it = cache_.find(key);
  if (it == cache_.end()) {
    sqlite3_stmt* statement = nullptr;
    check(sqlite3_prepare_v3(db_, key.c_str(), static_cast<int>(key.size()), SQLITE_PREPARE_PERSISTENT,
                             &statement, nullptr),
          db_, "prepare");
    it = cache_.emplace(std::move(key), statement).first;
  }
  return Statement(it->second, db_);
}

std::int64_t Connection::last_insert_id() const { return sqlite3_last_insert_rowid(db_); }

int Connection::changes() const { return sqlite3_changes(db_); }

// Autocommit is off while a BEGIN is open, so this is also true inside a savepoint.
bool Connection::in_transaction() const { return sqlite3_get_autocommit(db_) == 0; }

// Queued actions run from transaction_ended, once the outermost Transaction commits or rolls back.
void Connection::after_transaction(std::function<void()> action) {
  if (in_transaction()) {
    after_transaction_.push_back(std::move(action));
  } else {
    action();
  }
}

void Connection::transaction_ended() noexcept {
  // Taking the list first leaves it empty for the next transaction.
  auto actions = std::exchange(after_transaction_, {});
  for (auto& action : actions) {
    try {
      action();
    } catch (...) {
      // The transaction's outcome stands; a follow-up that fails has nobody to tell.
    }
  }
}

// nested_ is read before anything is begun; savepoints share the name nested, and ROLLBACK TO and
// RELEASE act on the most recent one of that name.
Transaction::Transaction(Connection& connection)
    : connection_(connection), nested_(connection.in_transaction()) {
  connection_.exec(nested_ ? "SAVEPOINT nested" : "BEGIN IMMEDIATE");
}

Transaction::~Transaction() {
  if (done_) return;
  try {
    // ROLLBACK TO undoes the savepoint's writes but keeps it open, so RELEASE follows to drop it
    // without ending the outer transaction; errors are swallowed because a destructor must not
    // throw.
    connection_.exec(nested_ ? "ROLLBACK TO nested; RELEASE nested" : "ROLLBACK");
  } catch (...) {
  }
  if (!nested_) connection_.transaction_ended();
}

void Transaction::commit() {
  // If this throws, done_ stays false and the destructor rolls back instead.
  connection_.exec(nested_ ? "RELEASE nested" : "COMMIT");
  done_ = true;
  if (!nested_) connection_.transaction_ended();
}

Database::Database(std::filesystem::path file, std::chrono::milliseconds busy_wait)
    : file_(std::move(file)), busy_wait_(busy_wait) {
  // SQLite gives new journal files the database's own permissions; older ones are narrowed here.
  for (const char* suffix : {"", "-wal", "-shm"}) {
    const std::filesystem::path part = file_.string() + suffix;
    // The main file is always created, empty if new; a journal file is only narrowed when it
    // already exists.
    if (*suffix == '\0' || std::filesystem::exists(part)) make_private_file(part);
  }
}

// The lock covers only the idle list. A new connection opens outside it, so other callers are not
// held up, and each lease beyond the idle count opens another connection.
Database::Lease Database::lease() {
  {
    std::lock_guard lock(mutex_);
    if (!idle_.empty()) {
      auto connection = std::move(idle_.back());
      idle_.pop_back();
      return Lease(*this, std::move(connection));
    }
  }
  return Lease(*this, std::make_unique<Connection>(file_, busy_wait_));
}

// A moved-from lease holds no connection and returns nothing.
Database::Lease::~Lease() {
  if (!connection_) return;
  std::lock_guard lock(database_.mutex_);
  database_.idle_.push_back(std::move(connection_));
}

}  // namespace kestrix::server::storage
