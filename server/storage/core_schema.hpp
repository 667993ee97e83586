// Tables more than one area relies on: learners, login tokens, papers and exam records.
#pragma once

#include "storage/database.hpp"

namespace kestrix::server::storage {

// Brings the shared tables up to the newest step.
void migrate_core_schema(Connection& db);

}  // namespace kestrix::server::storage
