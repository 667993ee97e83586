#include "api/learning/sharing_routes.hpp"

#include "api/learning/invitations.hpp"
#include "api/local_time.hpp"
#include "api/paging.hpp"
#include "api/learning/qr_code.hpp"
#include "api/learning/study_time.hpp"

namespace kestrix::server::api::learning {
namespace {

ApiReply info(ApiCall& call) {
  const std::int64_t user_id = call.user_id();
  auto db = call.context().db.lease();
  const std::string code = share_code_for(*db, user_id);

  auto visits = db->prepare("SELECT visit_count FROM share_codes WHERE user_id = ?1");
  visits.bind_all(user_id);
  visits.step();
  const std::int64_t visit_count = visits.integer(0);
  // An invited friend counts as a valid invitation once they have actually studied or sat an exam.
  auto counts = db->prepare(R"sql(
      SELECT count(*),
             coalesce(sum(
               EXISTS (SELECT 1 FROM study_days d WHERE d.user_id = i.invitee_id AND d.seconds > 0)
               OR EXISTS (SELECT 1 FROM exam_records r WHERE r.user_id = i.invitee_id)), 0)
      FROM invitations i WHERE i.inviter_id = ?1)sql");
  counts.bind_all(user_id);
  counts.step();

  const std::string url = call.context().config.public_origin + "/register?code=" + code;
  return ApiReply(json{{"share_code", code},
                       {"share_url", url},
                       {"qr_code", svg_data_address(qr_code_svg(url))},
                       {"statistics",
                        {{"visit_count", visit_count},
                         {"total_invite_count", counts.integer(0)},
                         {"valid_count", counts.integer(1)}}}});
}

ApiReply invite_list(ApiCall& call) {
  const std::int64_t user_id = call.user_id();
  const Page paging = read_page(call, 20, 100);
  auto db = call.context().db.lease();
  auto count = db->prepare("SELECT count(*) FROM invitations WHERE inviter_id = ?1");
  count.bind_all(user_id);
  count.step();
  const std::int64_t total = count.integer(0);

  auto rows = db->prepare(R"sql(
      SELECT u.id, u.nickname, u.mobile, i.created_at
      FROM invitations i JOIN users u ON u.id = i.invitee_id
      WHERE i.inviter_id = ?1 ORDER BY i.created_at DESC, i.id DESC LIMIT ?2 OFFSET ?3)sql");
  rows.bind_all(user_id, paging.limit, paging.offset());
  json lists = json::array();
  while (rows.step()) {
    lists.push_back({{"pc_user_id", rows.integer(0)},
                     {"nickname", rows.text(1)},
                     {"mobile", masked_mobile(rows.text(2))},
                     {"create_time_text", local_time_text(rows.integer(3))}});
  }
  return ApiReply(json{{"lists", std::move(lists)},
                       {"total", total},
                       {"page", paging.page},
                       {"limit", paging.limit}});
}

}  // namespace

void register_sharing_routes(ApiRoutes& api) {
  api.get("/pc_share/info", info);
  api.get("/pc_share/inviteList", invite_list);
}

}  // namespace kestrix::server::api::learning
