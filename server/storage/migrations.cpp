/*
 * Applies the numbered steps of a named schema that are newer than the highest version recorded
 * for it in schema_migrations. Each step runs in its own transaction together with its record row,
 * so a failed step leaves neither its changes nor its record, while earlier steps stay applied.
 */
#include "storage/migrations.hpp"

#include <ctime>
#include <string>

namespace kestrix::server::storage {
namespace {

void create_migrations_table(Connection& db) {
  db.exec(R"sql(
    CREATE TABLE IF NOT EXISTS schema_migrations (
      schema TEXT NOT NULL,
      version INTEGER NOT NULL,
      description TEXT NOT NULL,
      applied_at INTEGER NOT NULL,
      PRIMARY KEY (schema, version)
    );
  )sql");
}

}  // namespace

int schema_version(Connection& db, std::string_view schema) {
  // Creating the table first lets this run on a never-migrated database; MAX over no rows is NULL,
  // which COALESCE turns into 0.
  create_migrations_table(db);
  auto row = db.prepare("SELECT COALESCE(MAX(version), 0) FROM schema_migrations WHERE schema = ?1");
  row.bind_all(schema);
  row.step();
  return static_cast<int>(row.integer(0));
}

void migrate(Connection& db, std::string_view schema, std::span<const Migration> steps) {
  for (std::size_t i = 0; i < steps.size(); ++i) {
    // Checked before anything is applied: {1, 3} fails at index 1 with nothing written.
    if (steps[i].version != static_cast<int>(i) + 1) {
      throw DatabaseError("migration steps of " + std::string(schema) + " must be numbered 1, 2, … in order");
    }
  }
  create_migrations_table(db);
  for (const Migration& step : steps) {
    // BEGIN IMMEDIATE takes the write lock before the version is read.
    Transaction transaction(db);
    // Read under the write lock: another server starting on the same folder may have applied it.
    if (schema_version(db, schema) >= step.version) continue;
    // Every statement of the step runs; if a later one fails, the transaction's destructor undoes
    // the earlier ones.
    db.exec(step.sql);
    db.prepare(
          "INSERT INTO schema_migrations (schema, version, description, applied_at) "
          "VALUES (?1, ?2, ?3, ?4)")
        .bind_all(schema, step.version, step.description, static_cast<std::int64_t>(std::time(nullptr)))
        .run();
    transaction.commit();
  }
}

}  // namespace kestrix::server::storage
