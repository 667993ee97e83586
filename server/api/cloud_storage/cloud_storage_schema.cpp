/*
 * Declares the cloud storage's single migration step and runs it under the name "cloud_storage".
 */
#include "api/cloud_storage/cloud_storage_schema.hpp"

#include "storage/migrations.hpp"

namespace kestrix::server::api::cloud_storage {
namespace {

// The primary key on (bucket, object_key) is what put_object's ON CONFLICT upsert targets. The
// access_key index serves bytes_stored_besides' per-key sum.
constexpr storage::Migration kSteps[] = {
    {1, "objects of the cloud storage", R"sql(
    -- The bytes are files below media/cloud/<bucket>/; the rows tell each access key's total.
    CREATE TABLE IF NOT EXISTS cloud_objects (
      bucket TEXT NOT NULL,
      object_key TEXT NOT NULL,
      access_key TEXT NOT NULL,
      size INTEGER NOT NULL,
      hash TEXT NOT NULL,
      stored_at INTEGER NOT NULL,
      PRIMARY KEY (bucket, object_key)
    );
    CREATE INDEX IF NOT EXISTS cloud_objects_owner ON cloud_objects(access_key);
  )sql"},
};

}  // namespace

void migrate_cloud_storage_schema(storage::Connection& db) {
  storage::migrate(db, "cloud_storage", kSteps);
}

}  // namespace kestrix::server::api::cloud_storage
