// All-or-nothing writes that also work inside a caller's own transaction (BEGIN cannot nest).
#pragma once

#include <string>

#include "storage/database.hpp"

namespace kestrix::server::api::learning {

class Savepoint {
 public:
  // `name` is a fixed identifier chosen by the caller, never input.
  Savepoint(storage::Connection& db, std::string name) : db_(db), name_(std::move(name)) {
    db_.exec("SAVEPOINT " + name_);
  }
  Savepoint(const Savepoint&) = delete;
  Savepoint& operator=(const Savepoint&) = delete;
  ~Savepoint() {
    if (released_) return;
    try {
      db_.exec("ROLLBACK TO " + name_);
      db_.exec("RELEASE " + name_);
    } catch (...) {
    }
  }
  void release() {
    db_.exec("RELEASE " + name_);
    released_ = true;
  }

 private:
  storage::Connection& db_;
  std::string name_;
  bool released_ = false;
};

}  // namespace kestrix::server::api::learning
