// Every SQL statement the content area's endpoints run: papers and their categories,
// pronunciation material, courses, notices, releases, settings and special-practice attempts.
// Handlers validate and shape answers; these read rows. (Seeding writes through seed_store.)
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "api/paging.hpp"
#include "storage/database.hpp"

namespace kestrix::server::api::content {

// --- Papers and categories --------------------------------------------------------------------

// Which papers a list shows; absent or zero fields match every paper.
struct PaperFilter {
  std::optional<std::int64_t> fast;
  std::int64_t test_type = 0;
  std::int64_t classify = 0;
  std::string title_contains;  // matched literally
};

struct PaperEntry {
  std::int64_t id = 0;
  std::string title;
  std::int64_t fast = 0;
  std::int64_t test_type = 0;
  std::int64_t classify_id = 0;
  std::int64_t sort = 0;
};

std::int64_t count_papers(storage::Connection& db, const PaperFilter& filter);
// In the papers' order.
std::vector<PaperEntry> list_papers(storage::Connection& db, const PaperFilter& filter,
                                    const Page& page);

struct Paper {
  std::int64_t id = 0;
  std::string title;
  std::int64_t fast = 0;
  std::int64_t test_type = 0;
  nlohmann::json details;  // always an object
};

std::optional<Paper> find_paper(storage::Connection& db, std::int64_t id);

struct Classify {
  std::int64_t id = 0;
  std::string title;
  std::int64_t paper_count = 0;
};

// The categories of one kind of paper and item type, in their order.
std::vector<Classify> list_classifies(storage::Connection& db, std::int64_t fast,
                                      std::int64_t test_type);

// --- Special-practice attempts ----------------------------------------------------------------

struct SpecialAttempt {
  std::int64_t id = 0;
  double total_score = 0;
  std::int64_t error_total = 0;
  std::int64_t created_at = 0;
};

// The learner's last attempt at a paper.
std::optional<SpecialAttempt> find_last_attempt(storage::Connection& db, std::int64_t user_id,
                                                std::int64_t paper_id);
struct NewSpecialAttempt {
  std::int64_t user_id = 0;
  std::int64_t paper_id = 0;
  std::int64_t test_type = 0;
  double total_score = 0;
  double accuracy_score = 0;
  double fluency_score = 0;
  double integrity_score = 0;
  std::int64_t error_total = 0;
  std::int64_t usage_time = 0;
  std::string mine_audio;
  nlohmann::json words;
};

// Stores a scored attempt; answers its id.
std::int64_t insert_special_attempt(storage::Connection& db, const NewSpecialAttempt& attempt);
// The score of the learner's last attempt at any paper of the item type.
std::optional<double> last_score_for_type(storage::Connection& db, std::int64_t user_id,
                                          std::int64_t test_type);

// --- Pronunciation ----------------------------------------------------------------------------

struct PronounceType {
  std::int64_t id = 0;
  std::string title;
};

std::vector<PronounceType> list_pronounce_types(storage::Connection& db);
bool pronounce_type_exists(storage::Connection& db, std::int64_t type_id);

struct PronounceEntry {
  std::int64_t id = 0;
  std::string sound;
  std::string letter;
};

// Sounds in the order of their first item; items in their own order under each sound.
std::vector<PronounceEntry> list_pronounce_items(storage::Connection& db, std::int64_t type_id);

struct PronounceItem {
  std::int64_t type_id = 0;
  std::string sound;
  nlohmann::json details;  // always an object
};

std::optional<PronounceItem> find_pronounce_item(storage::Connection& db, std::int64_t id);

// --- Courses ----------------------------------------------------------------------------------

struct Course {
  std::int64_t id = 0;
  std::string title;
  std::string image;  // below the media folder
  std::string tags;
  std::string introduction;
  std::string category_name;
  std::int64_t weight = 0;
  std::int64_t visits = 0;
  std::int64_t type = 0;
  std::int64_t isvideo = 0;
  std::int64_t update_time = 0;
  std::int64_t lesson_count = 0;
};

// `type` 0 counts and lists every course; the list runs by weight, then the courses' order.
std::int64_t count_courses(storage::Connection& db, std::int64_t type);
std::vector<Course> list_courses(storage::Connection& db, std::int64_t type, const Page& page);
std::optional<Course> find_course(storage::Connection& db, std::int64_t id);
void count_course_visit(storage::Connection& db, std::int64_t id);

struct Lesson {
  std::int64_t id = 0;
  std::string title;
  std::string video;      // below the media folder
  std::string thumbnail;  // likewise
  std::string video_time;
};

std::vector<Lesson> list_lessons(storage::Connection& db, std::int64_t course_id, const Page& page);

// --- Notices, releases and settings -----------------------------------------------------------

struct Notice {
  std::int64_t id = 0;
  std::string title;
  std::string content;
  std::int64_t create_time = 0;
  std::string attachment;  // below the media folder
};

// The newest 50 for the platform (0: any) and every platform.
std::vector<Notice> list_notices(storage::Connection& db, std::int64_t platform);

struct Release {
  std::int64_t id = 0;
  std::string version;
  std::int64_t enforce = 0;
  std::string create_date;
  std::string content;
};

// Newest first, for the platform (0: any) and every platform; at most `limit` when given.
std::vector<Release> list_releases(storage::Connection& db, std::int64_t platform,
                                   std::optional<std::int64_t> limit);

// The setting's stored JSON value, or null when it is not set.
nlohmann::json read_setting(storage::Connection& db, const std::string& name);

}  // namespace kestrix::server::api::content
