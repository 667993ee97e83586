#include "api/session_tokens.hpp"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <shared_mutex>
#include <stdexcept>
#include <unordered_map>

namespace kestrix::server::api {
namespace {

std::int64_t now_seconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Every signed-in call looks its token up; the answer is kept for a moment, so that a learner's
// run of calls costs one database read. A revocation in this process drops every kept answer once
// its transaction has ended; one made by another process (a password reset from the command line)
// is seen within kRecheckAfter.
class TokenCache {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr auto kRecheckAfter = std::chrono::seconds(2);
  static constexpr std::size_t kMaxEntries = 4096;

  // Answers are tagged with the generation read before the database was asked: an answer read
  // while a revocation was under way is never kept past it.
  std::uint64_t generation() {
    std::shared_lock lock(mutex_);
    return generation_;
  }

  // A stale entry is left for `keep` to replace: looking up takes the shared lock only.
  std::optional<std::int64_t> find(const std::string& key, std::int64_t now) {
    std::shared_lock lock(mutex_);
    const auto it = entries_.find(key);
    if (it == entries_.end() || it->second.expires_at <= now ||
        Clock::now() >= it->second.recheck_at)
      return std::nullopt;
    return it->second.user_id;
  }

  void keep(const std::string& key, std::int64_t user_id, std::int64_t expires_at,
            std::uint64_t generation) {
    std::unique_lock lock(mutex_);
    if (generation != generation_) return;
    if (entries_.size() >= kMaxEntries) entries_.clear();
    entries_[key] = Entry{user_id, expires_at, Clock::now() + kRecheckAfter};
  }

  void forget_all() {
    std::unique_lock lock(mutex_);
    ++generation_;
    entries_.clear();
  }

 private:
  struct Entry {
    std::int64_t user_id;
    std::int64_t expires_at;
    Clock::time_point recheck_at;
  };

  std::shared_mutex mutex_;
  std::uint64_t generation_ = 0;
  std::unordered_map<std::string, Entry> entries_;
};

TokenCache& token_cache() {
  static TokenCache cache;
  return cache;
}

// One process may serve several databases (tests do): a token is known per database file.
std::string cache_key(const std::filesystem::path& database_file, const std::string& token_hash) {
  return database_file.string() + '\n' + token_hash;
}

void forget_tokens_after_transaction(storage::Connection& db) {
  db.after_transaction([] { token_cache().forget_all(); });
}

}  // namespace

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

std::string issue_token(storage::Connection& db, std::int64_t user_id,
                        std::chrono::hours lifetime) {
  std::string token = random_hex(32);
  db.prepare("INSERT INTO session_tokens (token_hash, user_id, expires_at) VALUES (?1, ?2, ?3)")
      .bind_all(sha256_hex(token), user_id,
                now_seconds() + std::chrono::duration_cast<std::chrono::seconds>(lifetime).count())
      .run();
  return token;
}

std::optional<std::int64_t> user_for_token(storage::Database& database, const std::string& token) {
  const std::string hash = sha256_hex(token);
  const std::string key = cache_key(database.file(), hash);
  const std::int64_t now = now_seconds();
  auto& cache = token_cache();
  if (auto user = cache.find(key, now)) return user;
  const std::uint64_t generation = cache.generation();
  auto db = database.lease();
  auto statement = db->prepare(
      "SELECT user_id, expires_at FROM session_tokens "
      "WHERE token_hash = ?1 AND revoked = 0 AND expires_at > ?2");
  statement.bind_all(hash, now);
  if (!statement.step()) return std::nullopt;
  const std::int64_t user_id = statement.integer(0);
  cache.keep(key, user_id, statement.integer(1), generation);
  return user_id;
}

void revoke_token(storage::Connection& db, const std::string& token) {
  db.prepare("UPDATE session_tokens SET revoked = 1 WHERE token_hash = ?1")
      .bind_all(sha256_hex(token))
      .run();
  forget_tokens_after_transaction(db);
}

void revoke_all_tokens(storage::Connection& db, std::int64_t user_id) {
  db.prepare("UPDATE session_tokens SET revoked = 1 WHERE user_id = ?1").bind_all(user_id).run();
  forget_tokens_after_transaction(db);
}

void revoke_other_tokens(storage::Connection& db, std::int64_t user_id,
                         const std::string& kept_token) {
  db.prepare("UPDATE session_tokens SET revoked = 1 WHERE user_id = ?1 AND token_hash <> ?2")
      .bind_all(user_id, sha256_hex(kept_token))
      .run();
  forget_tokens_after_transaction(db);
}

}  // namespace kestrix::server::api
