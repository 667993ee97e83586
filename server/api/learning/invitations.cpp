#include "api/learning/invitations.hpp"

#include <openssl/rand.h>

#include <stdexcept>

#include "api/local_time.hpp"

namespace kestrix::server::api {
namespace {

constexpr std::string_view kCodeAlphabet = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";  // 32 letters
constexpr std::size_t kCodeLength = 8;

std::string random_code() {
  unsigned char bytes[kCodeLength];
  if (RAND_bytes(bytes, static_cast<int>(kCodeLength)) != 1)
    throw std::runtime_error("no randomness available");
  std::string code;
  for (unsigned char byte : bytes) code += kCodeAlphabet[byte % kCodeAlphabet.size()];
  return code;
}

// Codes are shown in capitals; people type them in any case and with stray blanks.
std::string normalised_code(const std::string& code) {
  std::string out;
  for (char c : code) {
    if (c == ' ' || c == '\t') continue;
    out += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  }
  return out;
}

}  // namespace

namespace learning {

std::string share_code_for(storage::Connection& db, std::int64_t user_id) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    auto existing = db.prepare("SELECT code FROM share_codes WHERE user_id = ?1");
    existing.bind_all(user_id);
    if (existing.step()) return existing.text(0);
    try {
      db.prepare(
            "INSERT INTO share_codes (user_id, code, created_at) VALUES (?1, ?2, ?3) "
            "ON CONFLICT (user_id) DO NOTHING")
          .bind_all(user_id, random_code(), now_seconds())
          .run();
    } catch (const storage::DatabaseError&) {
      // Another learner already holds that code: draw again.
    }
  }
  throw std::runtime_error("could not find a free share code");
}

std::string masked_mobile(const std::string& mobile) {
  // Shorter numbers would show (nearly) every digit.
  if (mobile.size() < 9) return "****";
  return mobile.substr(0, 3) + "****" + mobile.substr(mobile.size() - 4);
}

}  // namespace learning

void record_invitation(storage::Connection& db, const std::string& share_code,
                       std::int64_t new_user_id) {
  const std::string code = normalised_code(share_code);
  if (code.empty()) return;
  db.prepare(R"sql(
        INSERT INTO invitations (inviter_id, invitee_id, share_code, created_at)
        SELECT s.user_id, u.id, s.code, ?3 FROM share_codes s JOIN users u ON u.id = ?2
        WHERE s.code = ?1 AND s.user_id <> u.id
        ON CONFLICT (invitee_id) DO NOTHING)sql")
      .bind_all(code, new_user_id, now_seconds())
      .run();
}

void record_share_visit(storage::Connection& db, const std::string& share_code) {
  const std::string code = normalised_code(share_code);
  if (code.empty()) return;
  db.prepare("UPDATE share_codes SET visit_count = visit_count + 1 WHERE code = ?1")
      .bind_all(code)
      .run();
}

}  // namespace kestrix::server::api
