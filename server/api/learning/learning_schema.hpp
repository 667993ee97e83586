// The learning area's tables: error book, daily training, study time, invitations, feedback.
#pragma once

#include "storage/database.hpp"

namespace kestrix::server::api::learning {

// Brings the area's tables up to the newest step.
void migrate_learning_schema(storage::Connection& db);

}  // namespace kestrix::server::api::learning
