// Every SQL statement of the cloud storage.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "storage/database.hpp"

namespace kestrix::server::api::cloud_storage {

struct ObjectRow {
  std::string bucket;
  std::string key;
  std::string access_key;
  std::int64_t size = 0;
  std::string hash;
  std::int64_t stored_at = 0;
};

// Bytes the access key keeps stored, leaving out the object at (bucket, key), which an upload to
// that key replaces.
std::int64_t bytes_stored_besides(storage::Connection& db, const std::string& access_key,
                                  const std::string& bucket, const std::string& key);

// Records the object, replacing an earlier one at the same bucket and key.
void put_object(storage::Connection& db, const ObjectRow& row);

// The row of (bucket, key); nullopt when none was stored.
std::optional<ObjectRow> find_object(storage::Connection& db, const std::string& bucket,
                                     const std::string& key);

}  // namespace kestrix::server::api::cloud_storage
