/*
 * Registers three learner endpoints. /personal/index joins the learner's info with contact
 * details. /personal/profile changes exactly one of nickname, admission ticket or avatar inside a
 * transaction. /configuration/contactInfo answers the contact details alone. The first two take
 * the learner from the call and lease a database connection.
 */
#include "api/accounts/personal_routes.hpp"

#include "api/accounts/account_rules.hpp"
#include "api/accounts/accounts_store.hpp"
#include "api/accounts/contact_settings.hpp"
#include "api/accounts/learners.hpp"
#include "api/accounts/media_uploads.hpp"
#include "text/plain_text.hpp"

namespace kestrix::server::api::accounts {

void register_personal_routes(ApiRoutes& api) {
  // The WeChat fields come from contact_json, built for the server's public origin. The mobile
  // number is read from contact_settings directly.
  api.post("/personal/index", [](ApiCall& call) {
    const std::int64_t user_id = call.user_id();
    const std::string& origin = call.context().config.public_origin;
    const json contact = contact_json(origin);
    auto db = call.context().db.lease();
    return ApiReply(json{{"userInfo", learner_info(*db, user_id, *call.token(), origin)},
                         {"platform_wechat", contact["platform_wechat"]},
                         {"wechat_or_code", contact["wechat_or_code"]},
                         {"platform_mobile", contact_settings().platform_mobile}});
  });

  api.post("/personal/profile", [](ApiCall& call) {
    const std::int64_t user_id = call.user_id();
    const std::string& origin = call.context().config.public_origin;
    // Each has() adds 0 or 1, so sending none of the fields, or two such as nickname and avatar,
    // gives a count other than 1 and is refused.
    const int fields = call.has("nickname") + call.has("admission_ticket") + call.has("avatar");
    if (fields != 1) throw ApiError("每次请只修改一项：昵称、准考证号或头像");

    auto db = call.context().db.lease();
    // commit is reached only after the chosen update and the reread of userInfo. Every refusal
    // throws before it.
    storage::Transaction transaction(*db);
    if (call.has("nickname")) {
      const std::string nickname = std::string(text::trim(*call.text("nickname")));
      if (auto problem = nickname_problem(nickname)) throw ApiError(*problem);
      update_nickname(*db, user_id, nickname);
    } else if (call.has("admission_ticket")) {
      const std::string ticket = std::string(text::trim(*call.text("admission_ticket")));
      if (auto problem = admission_ticket_problem(ticket)) throw ApiError(*problem);
      if (admission_ticket_taken(*db, ticket, user_id)) throw ApiError("该准考证号已被使用");
      update_admission_ticket(*db, user_id, ticket);
    } else {
      // Only a picture this learner uploaded here can become the avatar.
      const auto name = upload_name(text::trim(*call.text("avatar")), origin);
      if (!name || !upload_owned_by(*db, *name, user_id))
        throw ApiError("头像地址无效，请先上传图片");
      update_avatar(*db, user_id, upload_address(*name));
    }
    // userInfo is read inside the same transaction, so the reply already shows the new value.
    json data = json{{"userInfo", learner_info(*db, user_id, *call.token(), origin)}};
    transaction.commit();
    return ApiReply(std::move(data), "修改成功");
  });

  // Reads configuration only and leases no database connection.
  api.get("/configuration/contactInfo", [](ApiCall& call) {
    return ApiReply(json{{"contact", contact_json(call.context().config.public_origin)}});
  });
}

}  // namespace kestrix::server::api::accounts
