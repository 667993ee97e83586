// The speech service's tables: the access tokens it issued.
#pragma once

#include "storage/database.hpp"

namespace kestrix::server::api::speech {

// Brings the area's tables up to the newest step.
void migrate_speech_schema(storage::Connection& db);

}  // namespace kestrix::server::api::speech
