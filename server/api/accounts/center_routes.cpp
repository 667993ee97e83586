#include "api/accounts/center_routes.hpp"

#include "api/accounts/training_centers.hpp"

namespace kestrix::server::api::accounts {

void register_center_routes(ApiRoutes& api) {
  api.get("/personal/centerList", [](ApiCall& call) {
    call.user_id();
    auto db = call.context().db.lease();
    return ApiReply(json{{"list", active_centers(*db)}});
  });

  api.post("/personal/bindCenter", [](ApiCall& call) {
    const std::int64_t user_id = call.user_id();
    const auto center_id = call.integer("center_id");
    if (!center_id) throw ApiError("请选择机构");
    auto db = call.context().db.lease();
    switch (bind_center(*db, user_id, *center_id)) {
      case BindResult::unknown:
        throw ApiError("机构不存在");
      case BindResult::disabled:
        throw ApiError("该机构已停用，无法绑定");
      case BindResult::bound:
        break;
    }
    return ApiReply(json{{"center", *bound_center(*db, user_id)}}, "绑定成功");
  });

  api.get("/personal/center", [](ApiCall& call) {
    const std::int64_t user_id = call.user_id();
    auto db = call.context().db.lease();
    json data = json::object();
    if (auto center = bound_center(*db, user_id)) data["center"] = std::move(*center);
    return ApiReply(std::move(data));
  });
}

}  // namespace kestrix::server::api::accounts
