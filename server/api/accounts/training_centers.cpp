/*
 * Keeps the training organisations in training_centers and each learner's single binding in
 * center_bindings. seed_centers fills the table only while it is empty, and active_centers lists
 * the organisations whose status is 1. bind_center checks the organisation's status before it
 * writes the learner's binding. bound_center joins that binding back to the organisation's row and
 * reports its status as stored, so a binding to a disabled organisation still shows.
 */
#include "api/accounts/training_centers.hpp"

#include "api/accounts/sms_codes.hpp"
#include "api/local_time.hpp"

namespace kestrix::server::api::accounts {
void seed_centers(storage::Connection& db) {
  struct Seed {
    const char* name;
    const char* code;
  };
  static constexpr Seed kSeeds[] = {
      {"晴川普通话培训中心", "QC1001"},
      {"临溪语言文字培训学校", "LX1002"},
      {"松间播音主持工作室", "SJ1003"},
      {"南岭普通话测试辅导站", "NL1004"},
  };
  // The emptiness check and the inserts share one transaction; the early return leaves before
  // anything has been written.
  storage::Transaction transaction(db);
  {
    auto any = db.prepare("SELECT 1 FROM training_centers LIMIT 1");
    if (any.step()) return;
  }
  // The pre-increment gives the seeds sort values 1 to 4 in array order.
  int sort = 0;
  for (const Seed& seed : kSeeds) {
    db.prepare("INSERT INTO training_centers (name, code, status, sort) VALUES (?1, ?2, 1, ?3)")
        .bind_all(seed.name, seed.code, ++sort)
        .run();
  }
  transaction.commit();
}

// Gives an empty JSON array, not null, when no organisation is active; rows with equal sort keep
// their id order.
nlohmann::json active_centers(storage::Connection& db) {
  nlohmann::json list = nlohmann::json::array();
  auto rows =
      db.prepare("SELECT id, name FROM training_centers WHERE status = 1 ORDER BY sort, id");
  while (rows.step()) list.push_back({{"id", rows.integer(0)}, {"name", rows.text(1)}});
  return list;
}

// Gives unknown when no row has the id, disabled when its status is not 1, and bound otherwise.
BindResult bind_center(storage::Connection& db, std::int64_t user_id, std::int64_t center_id) {
  storage::Transaction transaction(db);
  {
    auto center = db.prepare("SELECT status FROM training_centers WHERE id = ?1");
    center.bind_all(center_id);
    if (!center.step()) return BindResult::unknown;
    if (center.integer(0) != 1) return BindResult::disabled;
  }
  // A learner has at most one binding: a second call replaces center_id and bound_at instead of
  // adding a row.
  db.prepare(
        "INSERT INTO center_bindings (user_id, center_id, bound_at) VALUES (?1, ?2, ?3) "
        "ON CONFLICT(user_id) DO UPDATE SET center_id = excluded.center_id, bound_at = "
        "excluded.bound_at")
      .bind_all(user_id, center_id, unix_now())
      .run();
  transaction.commit();
  return BindResult::bound;
}

std::optional<nlohmann::json> bound_center(storage::Connection& db, std::int64_t user_id) {
  auto row = db.prepare(
      "SELECT c.id, c.name, c.code, c.status, b.bound_at FROM center_bindings b "
      "JOIN training_centers c ON c.id = b.center_id WHERE b.user_id = ?1");
  row.bind_all(user_id);
  // Gives nullopt when the learner has no binding.
  if (!row.step()) return std::nullopt;
  return nlohmann::json{{"id", row.integer(0)},
                        {"name", row.text(1)},
                        {"code", row.text(2)},
                        {"status", row.integer(3)},
                        {"bind_time_text", local_time_text(row.integer(4))}};
}

}  // namespace kestrix::server::api::accounts
