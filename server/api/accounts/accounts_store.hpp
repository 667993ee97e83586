// Every SQL statement of the accounts area: learners in the shared users table, their sessions,
// SMS codes, uploaded pictures and training organisations. Handlers validate and shape answers;
// these read and write rows.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "storage/database.hpp"

namespace kestrix::server::api::accounts {

// --- Learners ---------------------------------------------------------------------------------

struct LearnerLogin {
  std::int64_t id = 0;
  std::string password_hash;
};

std::optional<LearnerLogin> find_learner(storage::Connection& db, const std::string& mobile);
bool any_learner(storage::Connection& db);

struct NewLearner {
  std::string mobile;
  std::string password_hash;
  std::string nickname;
  std::string admission_ticket;
};

// Answers the new learner's id.
std::int64_t insert_learner(storage::Connection& db, const NewLearner& learner);

// What the client keeps of a learner, with the level of the newest completed exam ("" before
// any) and how many exams were completed.
struct LearnerRecord {
  std::string mobile;
  std::string nickname;
  std::string avatar;            // as stored: a path below the server root, or empty
  std::string mock_exam_avatar;  // likewise
  std::string admission_ticket;
  double balance = 0;
  std::string latest_level;
  std::int64_t completed_exams = 0;
};

std::optional<LearnerRecord> find_learner_record(storage::Connection& db, std::int64_t user_id);

std::optional<std::string> find_password_hash(storage::Connection& db, std::int64_t user_id);
void update_password_hash(storage::Connection& db, std::int64_t user_id, const std::string& hash);
// Only while the stored hash is still `old_hash`; false when someone changed it meanwhile.
bool replace_password_hash(storage::Connection& db, std::int64_t user_id,
                           const std::string& old_hash, const std::string& new_hash);

void update_mobile(storage::Connection& db, std::int64_t user_id, const std::string& mobile);
void update_nickname(storage::Connection& db, std::int64_t user_id, const std::string& nickname);
void update_admission_ticket(storage::Connection& db, std::int64_t user_id,
                             const std::string& ticket);
void update_avatar(storage::Connection& db, std::int64_t user_id, const std::string& avatar);

// Whether a learner other than `except_user` holds the ticket.
bool admission_ticket_taken(storage::Connection& db, const std::string& ticket,
                            std::int64_t except_user);

// --- SMS codes --------------------------------------------------------------------------------

// When the newest code for the number was sent, of any event.
std::optional<std::int64_t> last_sms_sent_at(storage::Connection& db, const std::string& mobile);
void delete_sms_codes_sent_before(storage::Connection& db, std::int64_t cutoff);
// Earlier unused codes of the number for the event stop counting.
void retire_sms_codes(storage::Connection& db, const std::string& mobile, const std::string& event);

struct NewSmsCode {
  std::string mobile;
  std::string event;
  std::string salt;
  std::string code_hash;
  std::int64_t created_at = 0;
  std::int64_t expires_at = 0;
};

void insert_sms_code(storage::Connection& db, const NewSmsCode& code);

struct LiveSmsCode {
  std::int64_t id = 0;
  std::string salt;
  std::string code_hash;
  std::int64_t wrong_attempts = 0;
};

// The newest unused, unexpired code of the number for the event.
std::optional<LiveSmsCode> find_live_sms_code(storage::Connection& db, const std::string& mobile,
                                              const std::string& event, std::int64_t now);
void mark_sms_code_used(storage::Connection& db, std::int64_t id);
// Counts a wrong guess; `void_code` uses the code up as well.
void count_wrong_sms_guess(storage::Connection& db, std::int64_t id, bool void_code);

// --- Uploaded pictures ------------------------------------------------------------------------

void insert_upload(storage::Connection& db, const std::string& name, std::int64_t user_id,
                   std::int64_t bytes);
void delete_upload(storage::Connection& db, const std::string& name);
// Bytes the learner's uploads take now.
std::int64_t uploaded_bytes(storage::Connection& db, std::int64_t user_id);
bool upload_owned_by(storage::Connection& db, const std::string& name, std::int64_t user_id);
// Names of uploads made before `created_before` that are not their owner's avatar (stored as
// `avatar_prefix` + name), for one learner or (nullopt) for everyone.
std::vector<std::string> unused_upload_names(storage::Connection& db,
                                             std::optional<std::int64_t> user_id,
                                             std::int64_t created_before,
                                             const std::string& avatar_prefix);

// --- Training organisations -------------------------------------------------------------------

// Adds the starting organisations to an empty table.
void insert_starting_centers(storage::Connection& db);

struct CenterEntry {
  std::int64_t id = 0;
  std::string name;
};

// Active organisations in their order.
std::vector<CenterEntry> active_centers(storage::Connection& db);
// 1 active, anything else disabled; nullopt when there is no such organisation.
std::optional<std::int64_t> center_status(storage::Connection& db, std::int64_t center_id);
// Binds the learner to the organisation, replacing an earlier binding.
void save_center_binding(storage::Connection& db, std::int64_t user_id, std::int64_t center_id,
                         std::int64_t bound_at);

struct BoundCenter {
  std::int64_t id = 0;
  std::string name;
  std::string code;
  std::int64_t status = 0;
  std::int64_t bound_at = 0;
};

std::optional<BoundCenter> find_bound_center(storage::Connection& db, std::int64_t user_id);

}  // namespace kestrix::server::api::accounts
