/*
 * Runs each content-area query as a prepared statement on the caller's connection. Parameters are
 * bound by number, and result columns are read by position into plain structs. List functions step
 * until the rows run out, find functions answer nullopt when no row comes back, and counts read
 * the single row that COUNT(*) always yields. Stored JSON text is parsed without exceptions, so
 * damaged details or settings never throw. Paper counts and paper pages share one WHERE text, so
 * for the same PaperFilter a total and its page apply identical conditions.
 */
#include "api/content/content_store.hpp"

namespace kestrix::server::api::content {
namespace {

using nlohmann::json;

// Stored details are JSON objects; a damaged one reads as an empty object.
json stored_object(const std::string& text) {
  // With allow_exceptions false, bad text yields a discarded value instead of throwing. The
  // is_object test then rejects that value and any valid non-object such as an array, so callers
  // can use contains() and value() on details without checking its type.
  json value = json::parse(text, nullptr, false);
  return value.is_object() ? value : json::object();
}

// The keyword matches literally: %, _ and the escape character itself are escaped.
std::string like_pattern(const std::string& keyword) {
  // Surrounds the keyword with % so it matches anywhere in the title, and an empty keyword matches
  // every title. Example: 50%_a becomes %50\%\_a%, and the ESCAPE clause in kPaperFilter makes the
  // escaped % and _ match themselves instead of acting as wildcards.
  std::string pattern = "%";
  for (char c : keyword) {
    if (c == '%' || c == '_' || c == '\\') pattern += '\\';
    pattern += c;
  }
  return pattern + "%";
}

// ?1 fast (NULL: any), ?2 test_type, ?3 classify (0: any), ?4 the title pattern.
constexpr const char* kPaperFilter =
    " FROM papers WHERE listed = 1 AND (?1 IS NULL OR fast = ?1) AND (?2 = 0 OR test_type = ?2) "
    "AND (?3 = 0 OR classify_id = ?3) AND title LIKE ?4 ESCAPE '\\'";

// The correlated subquery fills column 11 with each course's lesson count, so no second query is
// needed. The text ends in a space so callers can append WHERE directly.
constexpr const char* kCourseColumns =
    "SELECT id, title, image, tags, introduction, category_name, weight, visits, type, isvideo, "
    "update_time, (SELECT COUNT(*) FROM course_lessons WHERE course_id = courses.id) "
    "FROM courses ";

// Columns are read in the order kCourseColumns selects them and initialise Course's fields by
// position, so adding or reordering a column needs the same change in all three places.
Course course_of(storage::Statement& row) {
  return Course{row.integer(0), row.text(1),    row.text(2),     row.text(3),
                row.text(4),    row.text(5),    row.integer(6),  row.integer(7),
                row.integer(8), row.integer(9), row.integer(10), row.integer(11)};
}

}  // namespace

// --- Papers and categories --------------------------------------------------------------------

std::int64_t count_papers(storage::Connection& db, const PaperFilter& filter) {
  auto count = db.prepare(std::string("SELECT COUNT(*)") + kPaperFilter);
  count.bind_all(filter.fast, filter.test_type, filter.classify,
                 like_pattern(filter.title_contains));
  count.step();
  return count.integer(0);
}

std::vector<PaperEntry> list_papers(storage::Connection& db, const PaperFilter& filter,
                                    const Page& page) {
  // Ordering by sort then id makes the order total, so LIMIT/OFFSET pages neither repeat nor skip
  // papers when sort values tie. page.offset() fills ?6; for example, page 3 at limit 20 skips 40
  // rows.
  auto select = db.prepare(std::string("SELECT id, title, fast, test_type, classify_id, sort") +
                           kPaperFilter + " ORDER BY sort, id LIMIT ?5 OFFSET ?6");
  select.bind_all(filter.fast, filter.test_type, filter.classify,
                  like_pattern(filter.title_contains), page.limit, page.offset());
  std::vector<PaperEntry> papers;
  while (select.step()) {
    papers.push_back({select.integer(0), select.text(1), select.integer(2), select.integer(3),
                      select.integer(4), select.integer(5)});
  }
  return papers;
}

std::optional<Paper> find_paper(storage::Connection& db, std::int64_t id) {
  // There is no listed condition here, so a paper left out of every list is still found by its id.
  auto select = db.prepare("SELECT id, title, fast, test_type, details FROM papers WHERE id = ?1");
  select.bind_all(id);
  if (!select.step()) return std::nullopt;
  return Paper{select.integer(0), select.text(1), select.integer(2), select.integer(3),
               stored_object(select.text(4))};
}

std::vector<Classify> list_classifies(storage::Connection& db, std::int64_t fast,
                                      std::int64_t test_type) {
  // The subquery counts papers that share the category's id and kind (fast), without the listed or
  // test_type conditions of kPaperFilter, so paper_count can differ from count_papers for the same
  // category. Categories without papers show 0.
  auto select = db.prepare(
      "SELECT c.id, c.title, "
      "(SELECT COUNT(*) FROM papers p WHERE p.fast = c.fast AND p.classify_id = c.id) "
      "FROM paper_classifies c WHERE c.fast = ?1 AND c.test_type = ?2 ORDER BY c.sort, c.id");
  select.bind_all(fast, test_type);
  std::vector<Classify> classifies;
  while (select.step())
    classifies.push_back({select.integer(0), select.text(1), select.integer(2)});
  return classifies;
}

// --- Special-practice attempts ----------------------------------------------------------------

std::optional<SpecialAttempt> find_last_attempt(storage::Connection& db, std::int64_t user_id,
                                                std::int64_t paper_id) {
  auto select = db.prepare(
      "SELECT id, total_score, error_total, created_at FROM special_attempts "
      "WHERE user_id = ?1 AND paper_id = ?2 ORDER BY id DESC LIMIT 1");
  select.bind_all(user_id, paper_id);
  if (!select.step()) return std::nullopt;
  return SpecialAttempt{select.integer(0), select.real(1), select.integer(2), select.integer(3)};
}

std::int64_t insert_special_attempt(storage::Connection& db, const NewSpecialAttempt& attempt) {
  // Binds ?1 to ?11 in column order. words is stored as its dumped JSON text, and created_at is
  // not given by this insert.
  auto insert = db.prepare(
      "INSERT INTO special_attempts (user_id, paper_id, test_type, total_score, accuracy_score, "
      "fluency_score, integrity_score, error_total, usage_time, mine_audio, words) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)");
  insert.bind_all(attempt.user_id, attempt.paper_id, attempt.test_type, attempt.total_score,
                  attempt.accuracy_score, attempt.fluency_score, attempt.integrity_score,
                  attempt.error_total, attempt.usage_time, attempt.mine_audio,
                  attempt.words.dump());
  // Read right after run() on the same connection, before any other statement runs on it.
  insert.run();
  return db.last_insert_id();
}

std::optional<double> last_score_for_type(storage::Connection& db, std::int64_t user_id,
                                          std::int64_t test_type) {
  // Filters on the test_type copied into the attempt when it was stored, not on a join with
  // papers, so it spans every paper of that type.
  auto select = db.prepare(
      "SELECT total_score FROM special_attempts WHERE user_id = ?1 AND test_type = ?2 "
      "ORDER BY id DESC LIMIT 1");
  select.bind_all(user_id, test_type);
  if (!select.step()) return std::nullopt;
  return select.real(0);
}

// --- Pronunciation ----------------------------------------------------------------------------

std::vector<PronounceType> list_pronounce_types(storage::Connection& db) {
  auto select = db.prepare("SELECT id, title FROM pronounce_types ORDER BY sort, id");
  std::vector<PronounceType> types;
  while (select.step()) types.push_back({select.integer(0), select.text(1)});
  return types;
}

bool pronounce_type_exists(storage::Connection& db, std::int64_t type_id) {
  auto type = db.prepare("SELECT 1 FROM pronounce_types WHERE id = ?1");
  type.bind_all(type_id);
  return type.step();
}

std::vector<PronounceEntry> list_pronounce_items(storage::Connection& db, std::int64_t type_id) {
  // The first ORDER BY key gives each row the smallest sort among items of its type with the same
  // sound. All items of a sound therefore come out together, and the groups follow their earliest
  // item. Example: (a, sort 1), (b, sort 2), (a, sort 3) come out as a1, a3, b2.
  auto select = db.prepare(
      "SELECT id, sound, json_extract(details, '$.letter') FROM pronounce_items WHERE type_id = ?1 "
      "ORDER BY (SELECT MIN(sort) FROM pronounce_items AS first "
      "WHERE first.type_id = pronounce_items.type_id AND first.sound = pronounce_items.sound), "
      "sort, id");
  select.bind_all(type_id);
  std::vector<PronounceEntry> items;
  while (select.step()) items.push_back({select.integer(0), select.text(1), select.text(2)});
  return items;
}

std::optional<PronounceItem> find_pronounce_item(storage::Connection& db, std::int64_t id) {
  auto select = db.prepare("SELECT type_id, sound, details FROM pronounce_items WHERE id = ?1");
  select.bind_all(id);
  if (!select.step()) return std::nullopt;
  return PronounceItem{select.integer(0), select.text(1), stored_object(select.text(2))};
}

// --- Courses ----------------------------------------------------------------------------------

std::int64_t count_courses(storage::Connection& db, std::int64_t type) {
  auto count = db.prepare("SELECT COUNT(*) FROM courses WHERE ?1 = 0 OR type = ?1");
  count.bind_all(type);
  count.step();
  return count.integer(0);
}

std::vector<Course> list_courses(storage::Connection& db, std::int64_t type, const Page& page) {
  // Heavier courses come first, and sort then id break ties so pages stay stable.
  auto select =
      db.prepare(std::string(kCourseColumns) +
                 "WHERE ?1 = 0 OR type = ?1 ORDER BY weight DESC, sort, id LIMIT ?2 OFFSET ?3");
  select.bind_all(type, page.limit, page.offset());
  std::vector<Course> courses;
  while (select.step()) courses.push_back(course_of(select));
  return courses;
}

std::optional<Course> find_course(storage::Connection& db, std::int64_t id) {
  auto select = db.prepare(std::string(kCourseColumns) + "WHERE id = ?1");
  select.bind_all(id);
  if (!select.step()) return std::nullopt;
  return course_of(select);
}

void count_course_visit(storage::Connection& db, std::int64_t id) {
  // The increment happens in SQL rather than by writing back a value read earlier, so visits
  // counted at the same time are not lost. An unknown id changes no row.
  db.prepare("UPDATE courses SET visits = visits + 1 WHERE id = ?1").bind_all(id).run();
}

std::vector<Lesson> list_lessons(storage::Connection& db, std::int64_t course_id,
                                 const Page& page) {
  auto select = db.prepare(
      "SELECT id, title, video, thumbnail, video_time FROM course_lessons WHERE course_id = ?1 "
      "ORDER BY sort, id LIMIT ?2 OFFSET ?3");
  select.bind_all(course_id, page.limit, page.offset());
  std::vector<Lesson> lessons;
  while (select.step()) {
    lessons.push_back(
        {select.integer(0), select.text(1), select.text(2), select.text(3), select.text(4)});
  }
  return lessons;
}

// --- Notices, releases and settings -----------------------------------------------------------

std::vector<Notice> list_notices(storage::Connection& db, std::int64_t platform) {
  // Rows with platform 0 reach every caller, and a caller platform of 0 sees every row. At most 50
  // rows come back, newest create_time first, with id breaking ties.
  auto select = db.prepare(
      "SELECT id, title, content, create_time, attachment FROM notices "
      "WHERE platform = 0 OR ?1 = 0 OR platform = ?1 ORDER BY create_time DESC, id DESC LIMIT 50");
  select.bind_all(platform);
  std::vector<Notice> notices;
  while (select.step()) {
    notices.push_back(
        {select.integer(0), select.text(1), select.text(2), select.integer(3), select.text(4)});
  }
  return notices;
}

std::vector<Release> list_releases(storage::Connection& db, std::int64_t platform,
                                   std::optional<std::int64_t> limit) {
  // A negative LIMIT is none.
  auto select = db.prepare(
      "SELECT id, version, enforce, create_date, content FROM releases "
      "WHERE platform = 0 OR ?1 = 0 OR platform = ?1 ORDER BY id DESC LIMIT ?2");
  // nullopt binds -1, so every matching release comes back; a negative limit given by the caller
  // does the same.
  select.bind_all(platform, limit.value_or(-1));
  std::vector<Release> releases;
  while (select.step()) {
    releases.push_back(
        {select.integer(0), select.text(1), select.integer(2), select.text(3), select.text(4)});
  }
  return releases;
}

json read_setting(storage::Connection& db, const std::string& name) {
  auto select = db.prepare("SELECT value FROM content_settings WHERE name = ?1");
  select.bind_all(name);
  // A missing row and unparsable text both answer JSON null. Unlike stored_object, any valid JSON
  // type is kept, so callers check the type, as exam_configuration does with is_string.
  if (!select.step()) return nullptr;
  json value = json::parse(select.text(0), nullptr, false);
  return value.is_discarded() ? json(nullptr) : value;
}

}  // namespace kestrix::server::api::content
