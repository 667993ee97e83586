/*
 * Starts the accounts area. Under one leased connection it migrates the tables, removes unused
 * uploads, seeds training centers and, on an empty server, creates the demo learner; then it
 * writes the contact pictures and registers the endpoint groups.
 */
#include "api/accounts/accounts_routes.hpp"

#include <iostream>
#include <memory>

#include "api/accounts/accounts_schema.hpp"
#include "api/accounts/accounts_store.hpp"
#include "api/accounts/center_routes.hpp"
#include "api/accounts/contact_settings.hpp"
#include "api/accounts/learners.hpp"
#include "api/accounts/media_uploads.hpp"
#include "api/accounts/personal_routes.hpp"
#include "api/accounts/upload_routes.hpp"
#include "api/accounts/user_routes.hpp"
#include "api/local_time.hpp"

namespace kestrix::server::api {

void register_accounts_routes(ApiRoutes& api) {
  ServerContext& context = api.context();
  {
    // The lease lives only in this block, so the connection goes back before the pictures are
    // written and the endpoints registered.
    auto db = context.db.lease();
    accounts::migrate_accounts_schema(*db);
    accounts::remove_unused_uploads(*db, context.media_dir(), std::nullopt, now_seconds());
    accounts::insert_starting_centers(*db);
    // A password is returned only when the demo learner was just created, so it is printed at most
    // once per empty server.
    if (auto password = accounts::create_demo_learner_if_empty(*db)) {
      // Shown this once only; the server keeps nothing but its hash.
      std::cout << "演示账号 " << accounts::kDemoMobile << " 初始密码 " << *password << std::endl;
    }
  }
  accounts::write_contact_pictures(context.media_dir());

  // One state object is shared by the user routes so SMS codes and login throttling persist across
  // requests; dev_sms selects development mode for SMS codes.
  auto state = std::make_shared<accounts::AccountsState>(context.config.dev_sms);
  accounts::register_user_routes(api, state);
  accounts::register_personal_routes(api);
  accounts::register_center_routes(api);
  accounts::register_upload_routes(api);
}

}  // namespace kestrix::server::api
