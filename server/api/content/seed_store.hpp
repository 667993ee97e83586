// The SQL that writes the seed files' entries into the content tables (papers live in the shared
// `papers` table). Each entry's fields must have the column's type; a missing or mistyped field
// throws nlohmann::json::exception.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "storage/database.hpp"

namespace kestrix::server::api::content {

// `table` is one of the names fixed in the seed loader, never taken from input.
bool table_is_empty(storage::Connection& db, const std::string& table);

void insert_seed_papers(storage::Connection& db, const nlohmann::json& papers);
void insert_seed_classifies(storage::Connection& db, const nlohmann::json& classifies);
// {"types": […], "items": […]}
void insert_seed_pronounce(storage::Connection& db, const nlohmann::json& pronounce);
// Courses, each with its "lessons".
void insert_seed_courses(storage::Connection& db, const nlohmann::json& courses);
void insert_seed_notices(storage::Connection& db, const nlohmann::json& notices);
void insert_seed_releases(storage::Connection& db, const nlohmann::json& releases);
// {"name": value, …}, each value kept as JSON text.
void insert_seed_settings(storage::Connection& db, const nlohmann::json& settings);

}  // namespace kestrix::server::api::content
