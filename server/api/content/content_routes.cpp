/*
 * Sets up the content area at start-up. Under one database lease it migrates the schema and loads
 * the seed data, then releases the lease, copies the seed media and registers the four groups of
 * routes. The migration runs first because the seed load writes into the tables it creates.
 */
#include "api/content/content_routes.hpp"

#include "api/content/content_schema.hpp"
#include "api/content/focused_practice_routes.hpp"
#include "api/content/paper_routes.hpp"
#include "api/content/practice_routes.hpp"
#include "api/content/seed_data.hpp"
#include "api/content/site_routes.hpp"

namespace kestrix::server::api {

void register_content_routes(ApiRoutes& api) {
  ServerContext& context = api.context();
  const auto seed_dir = content::seed_directory();
  {
    auto db = context.db.lease();
    content::migrate_content_schema(*db);
    content::load_seed_if_empty(*db, seed_dir);
  }
  content::copy_seed_media(seed_dir, context.media_dir());

  content::register_paper_routes(api);
  content::register_practice_routes(api);
  content::register_special_routes(api);
  content::register_site_routes(api);
}

}  // namespace kestrix::server::api
