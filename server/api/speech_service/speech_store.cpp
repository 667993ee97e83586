#include "api/speech_service/speech_store.hpp"

namespace kestrix::server::api::speech {

void insert_token(storage::Connection& db, const std::string& token_hash, const std::string& app_id,
                  std::int64_t expires_at, std::int64_t now) {
  storage::Transaction transaction(db);
  db.prepare("DELETE FROM speech_tokens WHERE expires_at < ?1").bind_all(now).run();
  db.prepare("INSERT INTO speech_tokens (token_hash, app_id, expires_at) VALUES (?1, ?2, ?3)")
      .bind_all(token_hash, app_id, expires_at)
      .run();
  transaction.commit();
}

bool token_is_valid(storage::Connection& db, const std::string& token_hash, std::int64_t now) {
  auto row = db.prepare("SELECT 1 FROM speech_tokens WHERE token_hash = ?1 AND expires_at >= ?2");
  row.bind_all(token_hash, now);
  return row.step();
}

}  // namespace kestrix::server::api::speech
