// The cloud storage's table: which access key stored each object, and its size.
#pragma once

#include "storage/database.hpp"

namespace kestrix::server::api::cloud_storage {

// Brings the area's tables up to the newest step.
void migrate_cloud_storage_schema(storage::Connection& db);

}  // namespace kestrix::server::api::cloud_storage
