#include "api/session_tokens.hpp"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <stdexcept>

namespace kestrix::server::api {
namespace {

std::int64_t now_seconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::string to_hex(const unsigned char* data, std::size_t size) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(size * 2);
  for (std::size_t i = 0; i < size; ++i) {
    out += kDigits[data[i] >> 4];
    out += kDigits[data[i] & 15];
  }
  return out;
}

}  // namespace

std::string sha256_hex(const std::string& text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_Digest(text.data(), text.size(), digest, &size, EVP_sha256(), nullptr);
  return to_hex(digest, size);
}

std::string random_hex(std::size_t bytes) {
  std::string buffer(bytes, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(buffer.data()), static_cast<int>(bytes)) != 1) {
    throw std::runtime_error("no randomness available");
  }
  return to_hex(reinterpret_cast<const unsigned char*>(buffer.data()), bytes);
}

std::string issue_token(storage::Connection& db, std::int64_t user_id, std::chrono::hours lifetime) {
  std::string token = random_hex(32);
  db.prepare("INSERT INTO session_tokens (token_hash, user_id, expires_at) VALUES (?1, ?2, ?3)")
      .bind_all(sha256_hex(token), user_id,
                now_seconds() + std::chrono::duration_cast<std::chrono::seconds>(lifetime).count())
      .run();
  return token;
}

std::optional<std::int64_t> user_for_token(storage::Connection& db, const std::string& token) {
  auto statement = db.prepare(
      "SELECT user_id FROM session_tokens WHERE token_hash = ?1 AND revoked = 0 AND expires_at > ?2");
  statement.bind_all(sha256_hex(token), now_seconds());
  if (!statement.step()) return std::nullopt;
  return statement.integer(0);
}

void revoke_token(storage::Connection& db, const std::string& token) {
  db.prepare("UPDATE session_tokens SET revoked = 1 WHERE token_hash = ?1").bind_all(sha256_hex(token)).run();
}

void revoke_all_tokens(storage::Connection& db, std::int64_t user_id) {
  db.prepare("UPDATE session_tokens SET revoked = 1 WHERE user_id = ?1").bind_all(user_id).run();
}

}  // namespace kestrix::server::api
