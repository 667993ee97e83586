// Every SQL statement of the learning area: the error book, daily training, study time, sharing
// and feedback. Handlers validate and shape answers; these read and write rows.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "api/paging.hpp"
#include "storage/database.hpp"

namespace kestrix::server::api::learning {

// --- Error book -------------------------------------------------------------------------------

struct Mistake {
  int test_type = 0;
  std::string word_text;
  std::string chars_json;  // the characters as last read wrongly
  std::string testing_title;
  std::string mine_audio;
  int position = 0;  // place in the answer that filed it
};

// Files the mistake, or refreshes the open or mastered entry of the same text (its count raised,
// opened again); an empty title or recording keeps the one stored.
void file_mistake(storage::Connection& db, std::int64_t user_id, const Mistake& mistake,
                  std::int64_t now);
// The texts of the learner's open entries of a category.
std::set<std::string> open_entry_texts(storage::Connection& db, std::int64_t user_id,
                                       int test_type);
// Marks the open entry of that text mastered.
void master_entry_by_text(storage::Connection& db, std::int64_t user_id, int test_type,
                          const std::string& word_text, std::int64_t now);
// Marks one of the learner's open entries mastered; false when it was not an open entry of theirs.
bool master_entry(storage::Connection& db, std::int64_t user_id, std::int64_t entry_id,
                  std::int64_t now);

struct OpenEntry {
  std::int64_t id = 0;
  std::string chars_json;
  std::string testing_title;
  std::string mine_audio;
};

std::int64_t count_open_entries(storage::Connection& db, std::int64_t user_id, int test_type);
// Latest first, each answer's words in reading order.
std::vector<OpenEntry> open_entries(storage::Connection& db, std::int64_t user_id, int test_type,
                                    const Page& page);
struct EntryText {
  std::int64_t id = 0;
  int test_type = 0;
  std::string word_text;
};

// The learner's own entries among `ids`, open or mastered, in the order of `ids`.
std::vector<EntryText> own_entries(storage::Connection& db, std::int64_t user_id,
                                   const std::vector<std::int64_t>& ids);

// The characters of every open entry, for the weak-point analysis.
std::vector<std::string> open_entry_chars(storage::Connection& db, std::int64_t user_id);

struct TrainableMistake {
  std::int64_t entry_id = 0;
  std::string chars_json;
  int mistake_count = 0;
  int times_trained = 0;
};

// Open character and word entries (categories 1 and 2) with how often training used them.
std::vector<TrainableMistake> trainable_mistakes(storage::Connection& db, std::int64_t user_id);

// --- Daily training ---------------------------------------------------------------------------

// The details of every simulated-exam paper, in paper order: daily training draws words from them.
std::vector<std::string> exam_paper_details(storage::Connection& db);

struct NewTrainingItem {
  std::string kind;  // "字" or "词"
  std::string text;
  std::string pinyin;
  std::string chars_json;
  std::optional<std::int64_t> error_entry_id;  // set when the item comes from the error book
};

bool training_day_exists(storage::Connection& db, std::int64_t user_id, const std::string& date);
// Stores the day and its items in the given order.
void insert_training_day(storage::Connection& db, std::int64_t user_id, const std::string& date,
                         const std::vector<NewTrainingItem>& items, std::int64_t now);

struct TrainingProgress {
  std::int64_t done = 0;
  std::int64_t total = 0;
};

TrainingProgress training_progress(storage::Connection& db, std::int64_t user_id,
                                   const std::string& date);
// Progress of each made day from `first` to `last` ("YYYY-MM-DD"), by date.
std::map<std::string, TrainingProgress> training_progress_between(storage::Connection& db,
                                                                  std::int64_t user_id,
                                                                  const std::string& first,
                                                                  const std::string& last);

struct StoredTrainingItem {
  std::int64_t id = 0;
  std::string text;
  std::string pinyin;
  std::string kind;
  std::string chars_json;
  std::string source;  // "error" or "paper"
  std::string standard_audio;
  std::optional<std::int64_t> score;
};

std::vector<StoredTrainingItem> training_items(storage::Connection& db, std::int64_t user_id,
                                               const std::string& date);

struct ScoredItem {
  std::string text;
  std::string chars_json;
  int score = 0;
};

std::vector<ScoredItem> items_scored_since(storage::Connection& db, std::int64_t user_id,
                                           std::int64_t since);

// The error-book entry behind one of the learner's items of that day (0 when the item came from a
// paper); nullopt when the item is not theirs or not of that day.
std::optional<std::int64_t> item_error_entry(storage::Connection& db, std::int64_t user_id,
                                             std::int64_t item_id, const std::string& date);
void score_item(storage::Connection& db, std::int64_t item_id, int score, std::int64_t now);

// --- Study time -------------------------------------------------------------------------------

// Adds to the day, holding it to `day_cap` seconds; answers the day's total.
std::int64_t add_study_seconds(storage::Connection& db, std::int64_t user_id,
                               const std::string& date, std::int64_t seconds, std::int64_t day_cap);
// Days with study, by date.
std::map<std::string, std::int64_t> study_seconds_by_date(storage::Connection& db,
                                                          std::int64_t user_id);

// --- Sharing ----------------------------------------------------------------------------------

std::optional<std::string> share_code_of(storage::Connection& db, std::int64_t user_id);
// False when another learner already holds `code`.
bool insert_share_code(storage::Connection& db, std::int64_t user_id, const std::string& code,
                       std::int64_t now);
std::int64_t share_visits(storage::Connection& db, std::int64_t user_id);
void count_share_visit(storage::Connection& db, const std::string& code);

struct InvitationCounts {
  std::int64_t total = 0;
  std::int64_t valid = 0;  // invitees who have studied or sat an exam
};

InvitationCounts invitation_counts(storage::Connection& db, std::int64_t inviter_id);
// Records that the owner of `code` invited the account, unless the code is unknown, the owner's
// own, or the account was invited already.
void insert_invitation(storage::Connection& db, const std::string& code, std::int64_t invitee_id,
                       std::int64_t now);

struct InvitedLearner {
  std::int64_t id = 0;
  std::string nickname;
  std::string mobile;
  std::int64_t invited_at = 0;
};

std::vector<InvitedLearner> invited_learners(storage::Connection& db, std::int64_t inviter_id,
                                             const Page& page);

// --- Feedback ---------------------------------------------------------------------------------

struct FeedbackReport {
  std::string type;
  std::string content;
  std::string contact;
  std::string app_version;
  std::string platform;
  std::string system_info;
  std::string log;  // empty: none attached
};

std::int64_t count_feedback_since(storage::Connection& db, std::int64_t user_id,
                                  std::int64_t since);
std::int64_t insert_feedback(storage::Connection& db, std::int64_t user_id,
                             const FeedbackReport& report, std::int64_t now);

struct FeedbackEntry {
  std::int64_t id = 0;
  std::string type;
  std::string status;
  std::int64_t created_at = 0;
  std::string content;
  std::string reply;
};

std::vector<FeedbackEntry> recent_feedback(storage::Connection& db, std::int64_t user_id,
                                           std::int64_t limit);

}  // namespace kestrix::server::api::learning
