/*
 * Creates learners with a default nickname and an unused admission ticket, and shapes the stored
 * record into the client's userInfo object. It also manages the demo learner. The demo helpers
 * make a password with random_password and hash it. They then create or update the learner inside
 * one transaction and answer the plain password.
 */
#include "api/accounts/learners.hpp"

#include <stdexcept>

#include "api/accounts/accounts_store.hpp"
#include "api/accounts/password_hash.hpp"
#include "api/accounts/random_text.hpp"
#include "api/session_tokens.hpp"

namespace kestrix::server::api::accounts {
namespace {

// Twelve digits that no learner holds yet.
std::string new_admission_ticket(storage::Connection& db) {
  while (true) {
    // No leading zero, so that the ticket reads as the same number everywhere.
    const std::string ticket = random_text(kDigits.substr(1), 1) + random_text(kDigits, 11);
    if (!admission_ticket_taken(db, ticket, 0)) return ticket;
  }
}

// A stored picture path ("/media/…") made absolute; empty stays empty, absolute stays as it is.
std::string absolute_address(const std::string& stored, const std::string& public_origin) {
  if (stored.empty() || stored.starts_with("http://") || stored.starts_with("https://"))
    return stored;
  // A slash is added only when it is missing: "media/a.png" and "/media/a.png" both become the
  // origin followed by "/media/a.png".
  return public_origin + (stored.starts_with("/") ? "" : "/") + stored;
}

}  // namespace

std::int64_t create_learner(storage::Connection& db, const std::string& mobile,
                            const std::string& password_hash) {
  // Takes the last four characters of the number, so 13800138000 gives 学员8000; a number shorter
  // than four is used whole.
  const std::string nickname = "学员" + mobile.substr(mobile.size() >= 4 ? mobile.size() - 4 : 0);
  return insert_learner(db, {mobile, password_hash, nickname, new_admission_ticket(db)});
}

nlohmann::json learner_info(storage::Connection& db, std::int64_t user_id, const std::string& token,
                            const std::string& public_origin) {
  const auto learner = find_learner_record(db, user_id);
  if (!learner) throw std::runtime_error("learner " + std::to_string(user_id) + " is gone");
  // Some values go out under two keys (id and user_id, nickname and name, mobile and username),
  // and the level icon is always empty.
  return {{"id", user_id},
          {"user_id", user_id},
          {"nickname", learner->nickname},
          {"username", learner->mobile},
          {"name", learner->nickname},
          {"mobile", learner->mobile},
          {"avatar", absolute_address(learner->avatar, public_origin)},
          {"mock_exam_avatar", absolute_address(learner->mock_exam_avatar, public_origin)},
          {"admission_ticket", learner->admission_ticket},
          {"token", token},
          {"balance", learner->balance},
          {"latest_testing_level", learner->latest_level},
          {"latest_testing_level_icon", ""},
          {"test_num", learner->completed_exams}};
}

std::string random_password() {
  return random_text("abcdefghjkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789", 10);
}

std::optional<std::string> create_demo_learner_if_empty(storage::Connection& db) {
  if (any_learner(db)) return std::nullopt;
  const std::string password = random_password();
  // Hashing is slow, so it happens before the write lock is taken; the check is repeated under it.
  const std::string hash = hash_password(password);
  storage::Transaction transaction(db);
  // Repeated under the transaction, so two callers that both passed the first check cannot both
  // create the demo learner.
  if (any_learner(db)) return std::nullopt;
  create_learner(db, kDemoMobile, hash);
  transaction.commit();
  return password;
}

std::string reset_demo_password(storage::Connection& db) {
  const std::string password = random_password();
  const std::string hash = hash_password(password);
  storage::Transaction transaction(db);
  if (const auto learner = find_learner(db, kDemoMobile)) {
    update_password_hash(db, learner->id, hash);
    // Sessions end in the same transaction that stores the new hash, so tokens from before the
    // reset stop working together with the old password.
    revoke_all_tokens(db, learner->id);
  } else {
    create_learner(db, kDemoMobile, hash);
  }
  transaction.commit();
  return password;
}

}  // namespace kestrix::server::api::accounts
