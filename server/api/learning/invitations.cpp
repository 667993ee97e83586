/*
 * Makes and reads learners' share codes, and records what registrations and link openings do with
 * them. Codes typed by people pass through normalised_code before any lookup, and a code that
 * comes out empty skips the database entirely.
 */
#include "api/learning/invitations.hpp"

#include <openssl/rand.h>

#include <stdexcept>

#include "api/learning/learning_store.hpp"
#include "api/local_time.hpp"

namespace kestrix::server::api {
namespace {

constexpr std::string_view kCodeAlphabet = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";  // 32 letters
constexpr std::size_t kCodeLength = 8;

// Each of the 8 random bytes picks one letter. 256 is a multiple of 32, so the modulo keeps every
// letter equally likely.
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
    // Only ASCII a to z are raised; every other character passes unchanged.
    out += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  }
  return out;
}

}  // namespace

namespace learning {

std::string share_code_for(storage::Connection& db, std::int64_t user_id) {
  // A code another learner already holds is drawn again.
  for (int attempt = 0; attempt < 8; ++attempt) {
    // Each pass reads first, so a code inserted by the previous pass, or by a concurrent call, is
    // returned here. A draw that another learner already holds leaves no row, and the next pass
    // draws again.
    if (auto code = share_code_of(db, user_id)) return *code;
    insert_share_code(db, user_id, random_code(), now_seconds());
  }
  throw std::runtime_error("could not find a free share code");
}

std::string masked_mobile(const std::string& mobile) {
  // Shorter numbers would show (nearly) every digit.
  if (mobile.size() < 9) return "****";
  // "13812345678" gives "138****5678". At 9 digits, 7 are shown and only two stay hidden.
  return mobile.substr(0, 3) + "****" + mobile.substr(mobile.size() - 4);
}

}  // namespace learning

void record_invitation(storage::Connection& db, const std::string& share_code,
                       std::int64_t new_user_id) {
  const std::string code = normalised_code(share_code);
  if (code.empty()) return;
  learning::insert_invitation(db, code, new_user_id, now_seconds());
}

void record_share_visit(storage::Connection& db, const std::string& share_code) {
  const std::string code = normalised_code(share_code);
  if (code.empty()) return;
  learning::count_share_visit(db, code);
}

}  // namespace kestrix::server::api
