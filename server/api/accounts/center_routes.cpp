/*
 * Serves three learner routes on training organisations: listing the active ones, binding the
 * caller to one, and reading back the caller's binding. Each handler leases a connection from the
 * call's context and goes through the accounts store. Bind and read answer the same shape from
 * center_json.
 */
#include "api/accounts/center_routes.hpp"

#include "api/accounts/accounts_store.hpp"
#include "api/local_time.hpp"

namespace kestrix::server::api::accounts {
namespace {

json center_json(const BoundCenter& center) {
  return {{"id", center.id},
          {"name", center.name},
          {"code", center.code},
          {"status", center.status},
          {"bind_time_text", local_time_text(center.bound_at)}};
}

}  // namespace

void register_center_routes(ApiRoutes& api) {
  api.get("/personal/centerList", [](ApiCall& call) {
    // The list does not depend on the learner, but user_id() is still called, so this route goes
    // through the same caller lookup as the others.
    call.user_id();
    auto db = call.context().db.lease();
    json list = json::array();
    for (const CenterEntry& center : active_centers(*db))
      list.push_back({{"id", center.id}, {"name", center.name}});
    return ApiReply(json{{"list", std::move(list)}});
  });

  api.post("/personal/bindCenter", [](ApiCall& call) {
    const std::int64_t user_id = call.user_id();
    const auto center_id = call.integer("center_id");
    if (!center_id) throw ApiError("请选择机构");
    auto db = call.context().db.lease();
    {
      // The status check and the binding write share one transaction, so the check holds for the
      // row that is saved.
      storage::Transaction transaction(*db);
      const auto status = center_status(*db, *center_id);
      if (!status) throw ApiError("机构不存在");
      if (*status != 1) throw ApiError("该机构已停用，无法绑定");
      save_center_binding(*db, user_id, *center_id, now_seconds());
      transaction.commit();
    }
    return ApiReply(json{{"center", center_json(*find_bound_center(*db, user_id))}}, "绑定成功");
  });

  api.get("/personal/center", [](ApiCall& call) {
    const std::int64_t user_id = call.user_id();
    auto db = call.context().db.lease();
    json data = json::object();
    if (const auto center = find_bound_center(*db, user_id)) data["center"] = center_json(*center);
    return ApiReply(std::move(data));
  });
}

}  // namespace kestrix::server::api::accounts
