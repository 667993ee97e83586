// Tables more than one area relies on: learners, login tokens, papers and exam records.
#pragma once

#include "storage/database.hpp"

namespace kestrix::server::storage {

void create_core_schema(Connection& db);

}  // namespace kestrix::server::storage
