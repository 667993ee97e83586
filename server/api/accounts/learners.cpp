#include "api/accounts/learners.hpp"

#include <openssl/rand.h>

#include <stdexcept>
#include <string_view>

#include "api/accounts/password_hash.hpp"
#include "api/session_tokens.hpp"

namespace kestrix::server::api::accounts {
namespace {

// A uniformly chosen index below `limit` (at most 256).
std::size_t random_index(std::size_t limit) {
  const unsigned bound = 256 - 256 % limit;
  while (true) {
    unsigned char byte = 0;
    if (RAND_bytes(&byte, 1) != 1) throw std::runtime_error("no randomness available");
    if (byte < bound) return byte % limit;
  }
}

}  // namespace

std::optional<LearnerLogin> find_learner(storage::Connection& db, const std::string& mobile) {
  auto row = db.prepare("SELECT id, password_hash FROM users WHERE mobile = ?1");
  row.bind_all(mobile);
  if (!row.step()) return std::nullopt;
  return LearnerLogin{row.integer(0), row.text(1)};
}

bool admission_ticket_taken(storage::Connection& db, const std::string& ticket,
                            std::int64_t except_user) {
  auto row = db.prepare("SELECT 1 FROM users WHERE admission_ticket = ?1 AND id <> ?2 LIMIT 1");
  row.bind_all(ticket, except_user);
  return row.step();
}

std::string new_admission_ticket(storage::Connection& db) {
  while (true) {
    std::string ticket(1, static_cast<char>('1' + random_index(9)));
    while (ticket.size() < 12) ticket += static_cast<char>('0' + random_index(10));
    if (!admission_ticket_taken(db, ticket, 0)) return ticket;
  }
}

std::int64_t create_learner(storage::Connection& db, const std::string& mobile,
                            const std::string& password_hash) {
  const std::string nickname = "学员" + mobile.substr(mobile.size() >= 4 ? mobile.size() - 4 : 0);
  db.prepare(
        "INSERT INTO users (mobile, password_hash, nickname, admission_ticket) VALUES (?1, ?2, ?3, "
        "?4)")
      .bind_all(mobile, password_hash, nickname, new_admission_ticket(db))
      .run();
  return db.last_insert_id();
}

std::string absolute_address(const std::string& stored, const std::string& public_origin) {
  if (stored.empty() || stored.starts_with("http://") || stored.starts_with("https://"))
    return stored;
  return public_origin + (stored.starts_with("/") ? "" : "/") + stored;
}

nlohmann::json learner_info(storage::Connection& db, std::int64_t user_id, const std::string& token,
                            const std::string& public_origin) {
  nlohmann::json info;
  {
    auto row = db.prepare(
        "SELECT mobile, nickname, avatar, mock_exam_avatar, admission_ticket, balance FROM users "
        "WHERE id = ?1");
    row.bind_all(user_id);
    if (!row.step()) throw std::runtime_error("learner " + std::to_string(user_id) + " is gone");
    const std::string mobile = row.text(0);
    const std::string nickname = row.text(1);
    info = {{"id", user_id},
            {"user_id", user_id},
            {"nickname", nickname},
            {"username", mobile},
            {"name", nickname},
            {"mobile", mobile},
            {"avatar", absolute_address(row.text(2), public_origin)},
            {"mock_exam_avatar", absolute_address(row.text(3), public_origin)},
            {"admission_ticket", row.text(4)},
            {"token", token},
            {"balance", row.real(5)}};
  }
  {
    auto latest = db.prepare(
        "SELECT level_title FROM exam_records WHERE user_id = ?1 AND complete = 1 "
        "ORDER BY coalesce(completed_at, created_at) DESC, id DESC LIMIT 1");
    latest.bind_all(user_id);
    info["latest_testing_level"] = latest.step() ? latest.text(0) : std::string();
  }
  info["latest_testing_level_icon"] = "";
  {
    auto count =
        db.prepare("SELECT count(*) FROM exam_records WHERE user_id = ?1 AND complete = 1");
    count.bind_all(user_id);
    count.step();
    info["test_num"] = count.integer(0);
  }
  return info;
}

std::string random_password() {
  static constexpr std::string_view kAlphabet =
      "abcdefghjkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
  std::string password;
  while (password.size() < 10) password += kAlphabet[random_index(kAlphabet.size())];
  return password;
}

std::optional<std::string> create_demo_learner_if_empty(storage::Connection& db) {
  {
    auto any = db.prepare("SELECT 1 FROM users LIMIT 1");
    if (any.step()) return std::nullopt;
  }
  const std::string password = random_password();
  // Hashing is slow, so it happens before the write lock is taken; the check is repeated under it.
  const std::string hash = hash_password(password);
  storage::Transaction transaction(db);
  {
    auto any = db.prepare("SELECT 1 FROM users LIMIT 1");
    if (any.step()) return std::nullopt;
  }
  create_learner(db, kDemoMobile, hash);
  transaction.commit();
  return password;
}

std::string reset_demo_password(storage::Connection& db) {
  const std::string password = random_password();
  const std::string hash = hash_password(password);
  storage::Transaction transaction(db);
  if (const auto learner = find_learner(db, kDemoMobile)) {
    db.prepare("UPDATE users SET password_hash = ?2 WHERE id = ?1")
        .bind_all(learner->id, hash)
        .run();
    revoke_all_tokens(db, learner->id);
  } else {
    create_learner(db, kDemoMobile, hash);
  }
  transaction.commit();
  return password;
}

}  // namespace kestrix::server::api::accounts
