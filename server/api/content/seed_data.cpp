#include "api/content/seed_data.hpp"

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>
#include <string>

namespace kestrix::server::api::content {

using nlohmann::json;

namespace {

json read_seed_file(const std::filesystem::path& seed_dir, const char* name) {
  const auto file = seed_dir / name;
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    throw std::runtime_error("seed file missing: " + file.string() +
                             " (set KESTRIX_SEED_DIR to the server/seed folder)");
  }
  std::stringstream text;
  text << in.rdbuf();
  json parsed = json::parse(text.str(), nullptr, false);
  if (parsed.is_discarded())
    throw std::runtime_error("seed file is not valid JSON: " + file.string());
  return parsed;
}

bool table_empty(storage::Connection& db, const std::string& table) {
  // Table names are fixed in this file, never taken from input.
  auto count = db.prepare("SELECT COUNT(*) FROM " + table);
  count.step();
  return count.integer(0) == 0;
}

void load_papers(storage::Connection& db, const json& papers) {
  const char* insert_sql =
      "INSERT INTO papers (id, title, fast, test_type, classify_id, sort, details) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)";
  for (const auto& paper : papers) {
    db.prepare(insert_sql)
        .bind_all(paper.at("id").get<std::int64_t>(), paper.at("title").get<std::string>(),
                  paper.at("fast").get<int>(), paper.at("test_type").get<int>(),
                  paper.at("classify_id").get<std::int64_t>(), paper.at("sort").get<int>(),
                  paper.at("details").dump())
        .run();
  }
}

void load_classifies(storage::Connection& db, const json& classifies) {
  const char* insert_sql =
      "INSERT INTO paper_classifies (id, fast, test_type, title, sort) VALUES (?1, ?2, ?3, ?4, ?5)";
  for (const auto& c : classifies) {
    db.prepare(insert_sql)
        .bind_all(c.at("id").get<std::int64_t>(), c.at("fast").get<int>(),
                  c.at("test_type").get<int>(), c.at("title").get<std::string>(),
                  c.at("sort").get<int>())
        .run();
  }
}

void load_pronounce(storage::Connection& db, const json& pronounce) {
  const char* type_sql = "INSERT INTO pronounce_types (id, title, sort) VALUES (?1, ?2, ?3)";
  for (const auto& t : pronounce.at("types")) {
    db.prepare(type_sql)
        .bind_all(t.at("id").get<std::int64_t>(), t.at("title").get<std::string>(),
                  t.at("sort").get<int>())
        .run();
  }
  const char* item_sql =
      "INSERT INTO pronounce_items (id, type_id, sound, sort, details) VALUES (?1, ?2, ?3, ?4, ?5)";
  for (const auto& i : pronounce.at("items")) {
    db.prepare(item_sql)
        .bind_all(i.at("id").get<std::int64_t>(), i.at("type_id").get<std::int64_t>(),
                  i.at("sound").get<std::string>(), i.at("sort").get<int>(), i.at("details").dump())
        .run();
  }
}

void load_courses(storage::Connection& db, const json& courses) {
  const char* course_sql =
      "INSERT INTO courses (id, title, image, tags, introduction, category_name, weight, visits, "
      "type, "
      "isvideo, update_time, sort) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)";
  const char* lesson_sql =
      "INSERT INTO course_lessons (id, course_id, title, video, thumbnail, video_time, sort) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)";
  for (const auto& c : courses) {
    const auto id = c.at("id").get<std::int64_t>();
    db.prepare(course_sql)
        .bind_all(id, c.at("title").get<std::string>(), c.at("image").get<std::string>(),
                  c.at("tags").get<std::string>(), c.at("introduction").get<std::string>(),
                  c.at("category_name").get<std::string>(), c.at("weight").get<int>(),
                  c.at("visits").get<std::int64_t>(), c.at("type").get<int>(),
                  c.at("isvideo").get<int>(), c.at("update_time").get<std::int64_t>(),
                  c.at("sort").get<int>())
        .run();
    for (const auto& l : c.at("lessons")) {
      db.prepare(lesson_sql)
          .bind_all(l.at("id").get<std::int64_t>(), id, l.at("title").get<std::string>(),
                    l.at("video").get<std::string>(), l.at("thumbnail").get<std::string>(),
                    l.at("video_time").get<std::string>(), l.at("sort").get<int>())
          .run();
    }
  }
}

void load_notices(storage::Connection& db, const json& notices) {
  const char* insert_sql =
      "INSERT INTO notices (id, platform, title, content, create_time, attachment) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6)";
  for (const auto& n : notices) {
    db.prepare(insert_sql)
        .bind_all(n.at("id").get<std::int64_t>(), n.at("platform").get<int>(),
                  n.at("title").get<std::string>(), n.at("content").get<std::string>(),
                  n.at("create_time").get<std::int64_t>(), n.at("attachment").get<std::string>())
        .run();
  }
}

void load_releases(storage::Connection& db, const json& releases) {
  const char* insert_sql =
      "INSERT INTO releases (id, platform, version, enforce, create_date, content) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6)";
  for (const auto& r : releases) {
    db.prepare(insert_sql)
        .bind_all(r.at("id").get<std::int64_t>(), r.at("platform").get<int>(),
                  r.at("version").get<std::string>(), r.at("enforce").get<int>(),
                  r.at("create_date").get<std::string>(), r.at("content").get<std::string>())
        .run();
  }
}

void load_settings(storage::Connection& db, const json& settings) {
  const char* insert_sql = "INSERT INTO content_settings (name, value) VALUES (?1, ?2)";
  for (const auto& [name, value] : settings.items()) {
    db.prepare(insert_sql).bind_all(name, value.dump()).run();
  }
}

}  // namespace

std::filesystem::path seed_directory() {
  if (const char* dir = std::getenv("KESTRIX_SEED_DIR"); dir != nullptr && dir[0] != '\0')
    return dir;
  // This file is server/api/content/seed_data.cpp; the seed is server/seed/.
  return std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() / "seed";
}

void load_seed_if_empty(storage::Connection& db, const std::filesystem::path& seed_dir) {
  struct Group {
    const char* table;
    const char* file;
    void (*load)(storage::Connection&, const json&);
  };
  const Group groups[] = {
      {"papers", "papers.json", load_papers},
      {"paper_classifies", "classifies.json", load_classifies},
      {"pronounce_types", "pronounce.json", load_pronounce},
      {"courses", "courses.json", load_courses},
      {"notices", "notices.json", load_notices},
      {"releases", "releases.json", load_releases},
      {"content_settings", "settings.json", load_settings},
  };
  storage::Transaction tx(db);
  for (const auto& group : groups) {
    if (!table_empty(db, group.table)) continue;
    try {
      group.load(db, read_seed_file(seed_dir, group.file));
    } catch (const json::exception& error) {
      throw std::runtime_error(std::string("seed file ") + group.file +
                               " has a bad entry: " + error.what());
    }
  }
  tx.commit();
}

void copy_seed_media(const std::filesystem::path& seed_dir,
                     const std::filesystem::path& media_dir) {
  namespace fs = std::filesystem;
  const fs::path from = seed_dir / "media";
  if (!fs::is_directory(from)) return;
  for (const auto& entry : fs::recursive_directory_iterator(from)) {
    if (!entry.is_regular_file()) continue;
    const fs::path target = media_dir / fs::relative(entry.path(), from);
    if (fs::exists(target)) continue;
    fs::create_directories(target.parent_path());
    // Copy under a temporary name first so that a half-copied file is never served.
    const fs::path partial = target.string() + ".part";
    fs::copy_file(entry.path(), partial, fs::copy_options::overwrite_existing);
    fs::rename(partial, target);
  }
}

}  // namespace kestrix::server::api::content
