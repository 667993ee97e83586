/*
 * Wires up the learning area. Its schema is migrated on a leased connection before any of its
 * routes is registered, so the tables exist before the first request arrives.
 */
#include "api/learning/learning_routes.hpp"

#include "api/learning/daily_training_routes.hpp"
#include "api/learning/error_book_routes.hpp"
#include "api/learning/feedback_routes.hpp"
#include "api/learning/learning_schema.hpp"
#include "api/learning/sharing_routes.hpp"
#include "api/learning/study_time_routes.hpp"

namespace kestrix::server::api {

void register_learning_routes(ApiRoutes& api) {
  learning::migrate_learning_schema(*api.context().db.lease());
  learning::register_error_book_routes(api);
  learning::register_daily_training_routes(api);
  learning::register_study_time_routes(api);
  learning::register_sharing_routes(api);
  learning::register_feedback_routes(api);
}

}  // namespace kestrix::server::api
