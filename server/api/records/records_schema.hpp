// Tables of the records area: item answers, evaluation logs and AI analysis jobs.
#pragma once

#include "storage/database.hpp"

namespace kestrix::server::api::records {

void create_records_schema(storage::Connection& db);

}  // namespace kestrix::server::api::records
