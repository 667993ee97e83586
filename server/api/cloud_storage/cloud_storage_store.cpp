/*
 * Holds the three queries on cloud_objects: a per-access-key byte total for quota checks, an
 * upsert recording a stored object, and a lookup by bucket and key.
 */
#include "api/cloud_storage/cloud_storage_store.hpp"

namespace kestrix::server::api::cloud_storage {

std::int64_t bytes_stored_besides(storage::Connection& db, const std::string& access_key,
                                  const std::string& bucket, const std::string& key) {
  auto row = db.prepare(
      "SELECT COALESCE(SUM(size), 0) FROM cloud_objects "
      "WHERE access_key = ?1 AND NOT (bucket = ?2 AND object_key = ?3)");
  row.bind_all(access_key, bucket, key);
  row.step();
  return row.integer(0);
}

void put_object(storage::Connection& db, const ObjectRow& row) {
  // On conflict the existing row also takes the new access key, so the object then counts toward
  // whoever stored it last.
  db.prepare(
        "INSERT INTO cloud_objects (bucket, object_key, access_key, size, hash, stored_at) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6) "
        "ON CONFLICT (bucket, object_key) DO UPDATE SET access_key = excluded.access_key, "
        "size = excluded.size, hash = excluded.hash, stored_at = excluded.stored_at")
      .bind_all(row.bucket, row.key, row.access_key, row.size, row.hash, row.stored_at)
      .run();
}

std::optional<ObjectRow> find_object(storage::Connection& db, const std::string& bucket,
                                     const std::string& key) {
  auto row = db.prepare(
      "SELECT access_key, size, hash, stored_at FROM cloud_objects "
      "WHERE bucket = ?1 AND object_key = ?2");
  row.bind_all(bucket, key);
  // step() returning false means no row, i.e. nothing stored at (bucket, key).
  if (!row.step()) return std::nullopt;
  return ObjectRow{bucket, key, row.text(0), row.integer(1), row.text(2), row.integer(3)};
}

}  // namespace kestrix::server::api::cloud_storage
