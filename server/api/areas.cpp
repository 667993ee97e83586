/*
 * Registers the endpoints of every API area on one ApiRoutes object, one area after another. The
 * speech area is the only one that also receives an evaluator, the one speech::signal_evaluator()
 * returns.
 */
#include "api/areas.hpp"

#include "api/accounts/accounts_routes.hpp"
#include "api/cloud_storage/cloud_storage_routes.hpp"
#include "api/content/content_routes.hpp"
#include "api/learning/learning_routes.hpp"
#include "api/reading_evaluation/reading_evaluation_routes.hpp"
#include "api/records/records_routes.hpp"
#include "api/speech_service/signal_evaluator.hpp"
#include "api/speech_service/speech_routes.hpp"
#include "api/updates/updates_routes.hpp"

namespace kestrix::server::api {

void register_areas(ApiRoutes& api) {
  register_accounts_routes(api);
  register_cloud_storage_routes(api);
  register_content_routes(api);
  register_learning_routes(api);
  register_reading_evaluation_routes(api);
  register_records_routes(api);
  register_speech_routes(api, speech::signal_evaluator());
  register_updates_routes(api);
}

}  // namespace kestrix::server::api
