// Tables every area relies on: learners and their login tokens.
#pragma once

#include "storage/database.hpp"

namespace kestrix::server::storage {

void create_core_schema(Connection& db);

}  // namespace kestrix::server::storage
