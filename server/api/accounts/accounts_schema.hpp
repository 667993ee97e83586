// The accounts area's tables: SMS codes, uploaded pictures, training organisations.
#pragma once

#include "storage/database.hpp"

namespace kestrix::server::api::accounts {

// Brings the area's tables up to the newest step.
void migrate_accounts_schema(storage::Connection& db);

}  // namespace kestrix::server::api::accounts
