/*
 * Writes seed JSON entries into content tables through one generic row inserter. Each public
 * inserter names its table and a fixed column list, each column tagged as integer, text or JSON
 * text. insert_rows builds one INSERT with numbered placeholders and binds each entry's same-named
 * fields in column order. Some inserters reshape entries first: papers gain a default listed flag,
 * lessons get their course's id, and settings become name/value rows.
 */
#include "api/content/seed_store.hpp"

#include <initializer_list>

namespace kestrix::server::api::content {
namespace {

using nlohmann::json;

// integer and text require the JSON field to already have that type, and get throws otherwise.
// json_text stores any value as its serialised JSON.
enum class Kind { integer, text, json_text };

struct Column {
  const char* name;
  Kind kind;
};

void bind_field(storage::Statement& insert, int index, const json& value, Kind kind) {
  switch (kind) {
    case Kind::integer:
      insert.bind(index, value.get<std::int64_t>());
      break;
    case Kind::text:
      insert.bind(index, value.get<std::string>());
      break;
    case Kind::json_text:
      insert.bind(index, value.dump());
      break;
  }
}

// One row per entry, each column from the entry's field of the same name.
void insert_rows(storage::Connection& db, const std::string& table,
                 std::initializer_list<Column> columns, const json& entries) {
  // For columns id and title, names becomes "id, title" and places becomes "?1, ?2". count is
  // incremented before use, so placeholders start at 1.
  std::string names, places;
  int count = 0;
  for (const Column& column : columns) {
    if (count++ > 0) {
      names += ", ";
      places += ", ";
    }
    names += column.name;
    places += "?" + std::to_string(count);
  }
  const std::string sql = "INSERT INTO " + table + " (" + names + ") VALUES (" + places + ")";
  for (const json& entry : entries) {
    // A statement is prepared for each entry. An empty entries array inserts nothing.
    auto insert = db.prepare(sql);
    int index = 0;
    for (const Column& column : columns)
      bind_field(insert, ++index, entry.at(column.name), column.kind);
    insert.run();
  }
}

// Short names keep the column lists below compact.
constexpr Kind I = Kind::integer, T = Kind::text, J = Kind::json_text;

}  // namespace

bool table_is_empty(storage::Connection& db, const std::string& table) {
  // The table is empty when the probe query returns no row.
  return !db.prepare("SELECT 1 FROM " + table + " LIMIT 1").step();
}

void insert_seed_papers(storage::Connection& db, const json& papers) {
  // Papers are listed unless the seed says otherwise.
  json rows = papers;
  // emplace leaves a listed value the seed already gives untouched, so a seed entry can set 0.
  for (json& paper : rows) paper.emplace("listed", 1);
  insert_rows(db, "papers",
              {{"id", I},
               {"title", T},
               {"fast", I},
               {"test_type", I},
               {"classify_id", I},
               {"sort", I},
               {"listed", I},
               {"details", J}},
              rows);
}

void insert_seed_classifies(storage::Connection& db, const json& classifies) {
  insert_rows(db, "paper_classifies",
              {{"id", I}, {"fast", I}, {"test_type", I}, {"title", T}, {"sort", I}}, classifies);
}

void insert_seed_pronounce(storage::Connection& db, const json& pronounce) {
  // Both "types" and "items" are required, and types are inserted before items.
  insert_rows(db, "pronounce_types", {{"id", I}, {"title", T}, {"sort", I}}, pronounce.at("types"));
  insert_rows(db, "pronounce_items",
              {{"id", I}, {"type_id", I}, {"sound", T}, {"sort", I}, {"details", J}},
              pronounce.at("items"));
}

void insert_seed_courses(storage::Connection& db, const json& courses) {
  for (const json& course : courses) {
    // Each course goes in as a one-entry array, followed at once by its lessons. "lessons" is
    // required but is not itself a courses column.
    insert_rows(db, "courses",
                {{"id", I},
                 {"title", T},
                 {"image", T},
                 {"tags", T},
                 {"introduction", T},
                 {"category_name", T},
                 {"weight", I},
                 {"visits", I},
                 {"type", I},
                 {"isvideo", I},
                 {"update_time", I},
                 {"sort", I}},
                json::array({course}));
    // A lesson names no course: it is the one it is listed under.
    json lessons = course.at("lessons");
    // Works on a copy, and any course_id the seed gives a lesson is replaced by the parent's id.
    for (json& lesson : lessons) lesson["course_id"] = course.at("id");
    insert_rows(db, "course_lessons",
                {{"id", I},
                 {"course_id", I},
                 {"title", T},
                 {"video", T},
                 {"thumbnail", T},
                 {"video_time", T},
                 {"sort", I}},
                lessons);
  }
}

void insert_seed_notices(storage::Connection& db, const json& notices) {
  insert_rows(db, "notices",
              {{"id", I},
               {"platform", I},
               {"title", T},
               {"content", T},
               {"create_time", I},
               {"attachment", T}},
              notices);
}

void insert_seed_releases(storage::Connection& db, const json& releases) {
  insert_rows(db, "releases",
              {{"id", I},
               {"platform", I},
               {"version", T},
               {"enforce", I},
               {"create_date", T},
               {"content", T}},
              releases);
}

void insert_seed_settings(storage::Connection& db, const json& settings) {
  json rows = json::array();
  // Each key becomes a name. Its value is stored as JSON text, so a string keeps its quotes, and
  // read_setting parses it back.
  for (const auto& [name, value] : settings.items())
    rows.push_back({{"name", name}, {"value", value}});
  insert_rows(db, "content_settings", {{"name", T}, {"value", J}}, rows);
}

}  // namespace kestrix::server::api::content
