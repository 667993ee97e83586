// Tables of the records area: item answers, evaluation logs and AI analysis jobs.
#pragma once

#include "storage/database.hpp"

namespace kestrix::server::api::records {

// Brings the area's tables up to the newest step.
void migrate_records_schema(storage::Connection& db);

}  // namespace kestrix::server::api::records
