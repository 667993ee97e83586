// Schemas grow by numbered steps, each applied once and recorded in the database, so that a data
// folder made by an earlier server opens under a later one with its data intact. A step is never
// edited or renumbered once released; a change is a new step.
#pragma once

#include <span>
#include <string_view>

#include "storage/database.hpp"

namespace kestrix::server::storage {

struct Migration {
  int version;  // 1, 2, … without gaps
  std::string_view description;
  std::string_view sql;
};

// Applies, in order, the steps of `schema` newer than the version recorded for it, each in its own
// transaction together with its record. Steps already applied are skipped.
void migrate(Connection& db, std::string_view schema, std::span<const Migration> steps);

// The newest step of `schema` applied to this database; 0 for none.
int schema_version(Connection& db, std::string_view schema);

}  // namespace kestrix::server::storage
