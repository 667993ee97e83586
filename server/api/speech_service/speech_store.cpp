/*
 * Reads and writes the speech tables. These cover tokens issued by the token endpoint, evaluations
 * kept after each session, and the claim that binds an evaluation to one learner.
 */
#include "api/speech_service/speech_store.hpp"

namespace kestrix::server::api::speech {

std::int64_t insert_token(storage::Connection& db, const std::string& token_hash,
                          const std::string& app_id, std::int64_t expires_at, std::int64_t now) {
  // Pruning, inserting and reading back happen in one transaction. Tokens whose expiry has passed
  // are deleted on every issue.
  storage::Transaction transaction(db);
  db.prepare("DELETE FROM speech_tokens WHERE expires_at < ?1").bind_all(now).run();
  db.prepare(
        "INSERT INTO speech_tokens (token_hash, app_id, expires_at) VALUES (?1, ?2, ?3) "
        "ON CONFLICT (token_hash) DO NOTHING")
      .bind_all(token_hash, app_id, expires_at)
      .run();
  // After a hash conflict the insert is skipped, so this read answers the stored row's expiry, not
  // the new one.
  auto stored = db.prepare("SELECT expires_at FROM speech_tokens WHERE token_hash = ?1");
  stored.bind_all(token_hash);
  stored.step();
  const std::int64_t expiry = stored.integer(0);
  transaction.commit();
  return expiry;
}

bool token_is_valid(storage::Connection& db, const std::string& token_hash, std::int64_t now) {
  // expires_at >= now: a token stays valid through the very second it expires.
  auto row = db.prepare("SELECT 1 FROM speech_tokens WHERE token_hash = ?1 AND expires_at >= ?2");
  row.bind_all(token_hash, now);
  return row.step();
}

std::int64_t keep_evaluation(storage::Connection& db, const KeptEvaluation& evaluation) {
  db.prepare(R"sql(
      INSERT INTO speech_evaluations (recording, mode, ref_text, result, recording_seconds,
                                      token_hash, created_at)
      VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7))sql")
      .bind_all(evaluation.recording, evaluation.mode, evaluation.ref_text, evaluation.result_json,
                evaluation.recording_seconds, evaluation.token_hash, evaluation.created_at)
      .run();
  return db.last_insert_id();
}

std::optional<KeptEvaluation> find_kept_evaluation(storage::Connection& db,
                                                   const std::string& recording) {
  auto row = db.prepare(R"sql(
      SELECT id, recording, mode, ref_text, result, recording_seconds, token_hash, created_at,
             COALESCE(owner_id, 0)
      FROM speech_evaluations WHERE recording = ?1)sql");
  row.bind_all(recording);
  if (!row.step()) return std::nullopt;
  return KeptEvaluation{row.integer(0), row.text(1), row.text(2),    row.text(3),   row.text(4),
                        row.real(5),    row.text(6), row.integer(7), row.integer(8)};
}

// The update only sets an owner while none is set. The read-back then decides the result: a second
// claim by the same learner returns true, and a claim by anyone else returns false.
bool claim_evaluation(storage::Connection& db, std::int64_t evaluation_id, std::int64_t user_id) {
  db.prepare("UPDATE speech_evaluations SET owner_id = ?2 WHERE id = ?1 AND owner_id IS NULL")
      .bind_all(evaluation_id, user_id)
      .run();
  auto owner = db.prepare("SELECT owner_id FROM speech_evaluations WHERE id = ?1");
  owner.bind_all(evaluation_id);
  return owner.step() && !owner.is_null(0) && owner.integer(0) == user_id;
}

}  // namespace kestrix::server::api::speech
