/*
 * SQL access for the accounts area over a storage::Connection: learner rows in users, SMS code
 * rows, uploaded pictures, and training centers with their bindings. Most functions prepare one
 * statement, bind numbered parameters and step it; lookups that find no row return nullopt or
 * false. Hashing, expiry times, guess limits and quotas are passed in or decided by callers; these
 * functions only read and write rows.
 */
#include "api/accounts/accounts_store.hpp"

namespace kestrix::server::api::accounts {

// --- Learners ---------------------------------------------------------------------------------

std::optional<LearnerLogin> find_learner(storage::Connection& db, const std::string& mobile) {
  // The id and stored hash are all a login check needs.
  auto row = db.prepare("SELECT id, password_hash FROM users WHERE mobile = ?1");
  row.bind_all(mobile);
  if (!row.step()) return std::nullopt;
  return LearnerLogin{row.integer(0), row.text(1)};
}

bool any_learner(storage::Connection& db) {
  // True as soon as one row exists.
  return db.prepare("SELECT 1 FROM users LIMIT 1").step();
}

std::int64_t insert_learner(storage::Connection& db, const NewLearner& learner) {
  db.prepare(
        "INSERT INTO users (mobile, password_hash, nickname, admission_ticket) "
        "VALUES (?1, ?2, ?3, ?4)")
      .bind_all(learner.mobile, learner.password_hash, learner.nickname, learner.admission_ticket)
      .run();
  // The id of the row just inserted through this connection, so no other insert may run on it in
  // between.
  return db.last_insert_id();
}

std::optional<LearnerRecord> find_learner_record(storage::Connection& db, std::int64_t user_id) {
  // Three queries fill the record; each statement sits in its own block so it is destroyed before
  // the next is prepared.
  LearnerRecord record;
  {
    auto row = db.prepare(
        "SELECT mobile, nickname, avatar, mock_exam_avatar, admission_ticket, balance FROM users "
        "WHERE id = ?1");
    row.bind_all(user_id);
    if (!row.step()) return std::nullopt;
    record.mobile = row.text(0);
    record.nickname = row.text(1);
    record.avatar = row.text(2);
    record.mock_exam_avatar = row.text(3);
    record.admission_ticket = row.text(4);
    record.balance = row.real(5);
  }
  {
    // Latest completed exam by completion time, falling back to creation time, with id breaking
    // ties; latest_level stays default when there is none.
    auto latest = db.prepare(
        "SELECT level_title FROM exam_records WHERE user_id = ?1 AND complete = 1 "
        "ORDER BY coalesce(completed_at, created_at) DESC, id DESC LIMIT 1");
    latest.bind_all(user_id);
    if (latest.step()) record.latest_level = latest.text(0);
  }
  auto count = db.prepare("SELECT count(*) FROM exam_records WHERE user_id = ?1 AND complete = 1");
  count.bind_all(user_id);
  // count(*) always yields one row, so the step result needs no check and the count is 0 with no
  // exams.
  count.step();
  record.completed_exams = count.integer(0);
  return record;
}

std::optional<std::string> find_password_hash(storage::Connection& db, std::int64_t user_id) {
  auto row = db.prepare("SELECT password_hash FROM users WHERE id = ?1");
  row.bind_all(user_id);
  if (!row.step()) return std::nullopt;
  return row.text(0);
}

void update_password_hash(storage::Connection& db, std::int64_t user_id, const std::string& hash) {
  // Unconditional, unlike replace_password_hash below.
  db.prepare("UPDATE users SET password_hash = ?2 WHERE id = ?1").bind_all(user_id, hash).run();
}

bool replace_password_hash(storage::Connection& db, std::int64_t user_id,
                           const std::string& old_hash, const std::string& new_hash) {
  // A compare-and-set: the row changes only if the stored hash is still old_hash, so false means
  // an unknown user or a hash already changed by another request.
  db.prepare("UPDATE users SET password_hash = ?3 WHERE id = ?1 AND password_hash = ?2")
      .bind_all(user_id, old_hash, new_hash)
      .run();
  return db.changes() == 1;
}

void update_mobile(storage::Connection& db, std::int64_t user_id, const std::string& mobile) {
  db.prepare("UPDATE users SET mobile = ?2 WHERE id = ?1").bind_all(user_id, mobile).run();
}

void update_nickname(storage::Connection& db, std::int64_t user_id, const std::string& nickname) {
  db.prepare("UPDATE users SET nickname = ?2 WHERE id = ?1").bind_all(user_id, nickname).run();
}

void update_admission_ticket(storage::Connection& db, std::int64_t user_id,
                             const std::string& ticket) {
  db.prepare("UPDATE users SET admission_ticket = ?2 WHERE id = ?1")
      .bind_all(user_id, ticket)
      .run();
}

void update_avatar(storage::Connection& db, std::int64_t user_id, const std::string& avatar) {
  db.prepare("UPDATE users SET avatar = ?2 WHERE id = ?1").bind_all(user_id, avatar).run();
}

bool admission_ticket_taken(storage::Connection& db, const std::string& ticket,
                            std::int64_t except_user) {
  // The learner's own row is excluded, so keeping one's present ticket does not count as taken.
  auto row = db.prepare("SELECT 1 FROM users WHERE admission_ticket = ?1 AND id <> ?2 LIMIT 1");
  row.bind_all(ticket, except_user);
  return row.step();
}

// --- SMS codes --------------------------------------------------------------------------------

std::optional<std::int64_t> last_sms_sent_at(storage::Connection& db, const std::string& mobile) {
  auto last = db.prepare("SELECT max(created_at) FROM sms_codes WHERE mobile = ?1");
  last.bind_all(mobile);
  // max() over no rows still yields one row holding NULL, hence the is_null check.
  if (!last.step() || last.is_null(0)) return std::nullopt;
  return last.integer(0);
}

void delete_sms_codes_sent_before(storage::Connection& db, std::int64_t cutoff) {
  // Deletes by creation time alone, whether or not the code was used or expired.
  db.prepare("DELETE FROM sms_codes WHERE created_at < ?1").bind_all(cutoff).run();
}

void retire_sms_codes(storage::Connection& db, const std::string& mobile,
                      const std::string& event) {
  // Marks every unused code for this number and event as used, so only codes inserted afterwards
  // can match find_live_sms_code.
  db.prepare("UPDATE sms_codes SET used = 1 WHERE mobile = ?1 AND event = ?2 AND used = 0")
      .bind_all(mobile, event)
      .run();
}

void insert_sms_code(storage::Connection& db, const NewSmsCode& code) {
  db.prepare(
        "INSERT INTO sms_codes (mobile, event, salt, code_hash, created_at, expires_at) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6)")
      .bind_all(code.mobile, code.event, code.salt, code.code_hash, code.created_at,
                code.expires_at)
      .run();
}

std::optional<LiveSmsCode> find_live_sms_code(storage::Connection& db, const std::string& mobile,
                                              const std::string& event, std::int64_t now) {
  // The newest unused code that has not expired; the comparison is strict, so a code whose
  // expires_at equals `now` is already dead.
  auto row = db.prepare(
      "SELECT id, salt, code_hash, wrong_attempts FROM sms_codes "
      "WHERE mobile = ?1 AND event = ?2 AND used = 0 AND expires_at > ?3 ORDER BY id DESC LIMIT 1");
  row.bind_all(mobile, event, now);
  if (!row.step()) return std::nullopt;
  return LiveSmsCode{row.integer(0), row.text(1), row.text(2), row.integer(3)};
}

void mark_sms_code_used(storage::Connection& db, std::int64_t id) {
  db.prepare("UPDATE sms_codes SET used = 1 WHERE id = ?1").bind_all(id).run();
}

void count_wrong_sms_guess(storage::Connection& db, std::int64_t id, bool void_code) {
  // Each wrong guess adds one to the counter; void_code sets used in the same statement so the
  // code cannot be tried again.
  db.prepare("UPDATE sms_codes SET wrong_attempts = wrong_attempts + 1, used = ?2 WHERE id = ?1")
      .bind_all(id, void_code ? 1 : 0)
      .run();
}

// --- Uploaded pictures ------------------------------------------------------------------------

void insert_upload(storage::Connection& db, const std::string& name, std::int64_t user_id,
                   std::int64_t bytes) {
  // created_at takes its SQL default; name is the primary key, so inserting an existing name
  // fails.
  db.prepare("INSERT INTO uploads (name, user_id, bytes) VALUES (?1, ?2, ?3)")
      .bind_all(name, user_id, bytes)
      .run();
}

void delete_upload(storage::Connection& db, const std::string& name) {
  db.prepare("DELETE FROM uploads WHERE name = ?1").bind_all(name).run();
}

std::int64_t uploaded_bytes(storage::Connection& db, std::int64_t user_id) {
  // SUM over no rows is NULL; COALESCE turns that into 0.
  auto row = db.prepare("SELECT COALESCE(SUM(bytes), 0) FROM uploads WHERE user_id = ?1");
  row.bind_all(user_id);
  row.step();
  return row.integer(0);
}

bool upload_owned_by(storage::Connection& db, const std::string& name, std::int64_t user_id) {
  auto row = db.prepare("SELECT 1 FROM uploads WHERE name = ?1 AND user_id = ?2");
  row.bind_all(name, user_id);
  return row.step();
}

std::vector<std::string> unused_upload_names(storage::Connection& db,
                                             std::optional<std::int64_t> user_id,
                                             std::int64_t created_before,
                                             const std::string& avatar_prefix) {
  // A NULL user_id selects every learner. An upload counts as used while its owner's avatar equals
  // avatar_prefix followed by the upload name; created_before spares uploads newer than the
  // cutoff.
  auto rows = db.prepare(R"sql(
      SELECT name FROM uploads u
      WHERE (?1 IS NULL OR u.user_id = ?1) AND u.created_at < ?2
        AND NOT EXISTS (SELECT 1 FROM users WHERE id = u.user_id AND avatar = ?3 || u.name))sql");
  rows.bind_all(user_id, created_before, avatar_prefix);
  std::vector<std::string> names;
  while (rows.step()) names.push_back(rows.text(0));
  return names;
}

// --- Training organisations -------------------------------------------------------------------

void insert_starting_centers(storage::Connection& db) {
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
  // The emptiness check and the inserts share one transaction; when a row exists the early return
  // skips commit, having written nothing.
  storage::Transaction transaction(db);
  if (db.prepare("SELECT 1 FROM training_centers LIMIT 1").step()) return;
  // Pre-increment gives the seeds sort values 1 to 4 in the order listed.
  int sort = 0;
  for (const Seed& seed : kSeeds) {
    db.prepare("INSERT INTO training_centers (name, code, status, sort) VALUES (?1, ?2, 1, ?3)")
        .bind_all(seed.name, seed.code, ++sort)
        .run();
  }
  transaction.commit();
}

std::vector<CenterEntry> active_centers(storage::Connection& db) {
  // Only status 1 is listed, ordered by sort, with id breaking ties.
  auto rows =
      db.prepare("SELECT id, name FROM training_centers WHERE status = 1 ORDER BY sort, id");
  std::vector<CenterEntry> centers;
  while (rows.step()) centers.push_back({rows.integer(0), rows.text(1)});
  return centers;
}

std::optional<std::int64_t> center_status(storage::Connection& db, std::int64_t center_id) {
  auto row = db.prepare("SELECT status FROM training_centers WHERE id = ?1");
  row.bind_all(center_id);
  // nullopt marks an unknown id, which callers can tell apart from any stored status.
  if (!row.step()) return std::nullopt;
  return row.integer(0);
}

void save_center_binding(storage::Connection& db, std::int64_t user_id, std::int64_t center_id,
                         std::int64_t bound_at) {
  // Upsert on the user_id key: binding again replaces the center and the time rather than failing.
  db.prepare(
        "INSERT INTO center_bindings (user_id, center_id, bound_at) VALUES (?1, ?2, ?3) "
        "ON CONFLICT(user_id) DO UPDATE SET center_id = excluded.center_id, "
        "bound_at = excluded.bound_at")
      .bind_all(user_id, center_id, bound_at)
      .run();
}

std::optional<BoundCenter> find_bound_center(storage::Connection& db, std::int64_t user_id) {
  // The inner join yields nothing for a binding whose center row is gone; status is returned so
  // callers can see an inactive center.
  auto row = db.prepare(
      "SELECT c.id, c.name, c.code, c.status, b.bound_at FROM center_bindings b "
      "JOIN training_centers c ON c.id = b.center_id WHERE b.user_id = ?1");
  row.bind_all(user_id);
  if (!row.step()) return std::nullopt;
  return BoundCenter{row.integer(0), row.text(1), row.text(2), row.integer(3), row.integer(4)};
}

}  // namespace kestrix::server::api::accounts
