// POST /pc_train/directory, /pc_train/detail and /pc_train/submitBatch: one training set per
// learner and day, made when first asked for and kept as it was made.
#pragma once

#include "api/api_routes.hpp"

namespace kestrix::server::api::learning {

void register_daily_training_routes(ApiRoutes& api);

}  // namespace kestrix::server::api::learning
