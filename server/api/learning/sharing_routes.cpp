/*
 * Serves the two sharing endpoints. info takes the learner's code from share_code_for and builds a
 * register address on the configured public origin. It returns that address, its QR code as a data
 * address, and the visit and invitation counts. invite_list returns one page of invited learners,
 * masking each mobile number and formatting the invitation time. Both read and shape only; the
 * rows come from learning_store.
 */
#include "api/learning/sharing_routes.hpp"

#include "api/learning/invitations.hpp"
#include "api/learning/learning_store.hpp"
#include "api/learning/qr_code.hpp"
#include "api/learning/study_time.hpp"
#include "api/local_time.hpp"
#include "api/paging.hpp"

namespace kestrix::server::api::learning {
namespace {

ApiReply info(ApiCall& call) {
  const std::int64_t user_id = call.user_id();
  auto db = call.context().db.lease();
  const std::string code = share_code_for(*db, user_id);

  // An invited friend counts as a valid invitation once they have actually studied or sat an exam.
  const InvitationCounts counts = invitation_counts(*db, user_id);

  // The QR picture encodes this same address, so the link and the scanned code lead to the same
  // register page.
  const std::string url = call.context().config.public_origin + "/register?code=" + code;
  return ApiReply(json{{"share_code", code},
                       {"share_url", url},
                       {"qr_code", svg_data_address(qr_code_svg(url))},
                       {"statistics",
                        {{"visit_count", share_visits(*db, user_id)},
                         {"total_invite_count", counts.total},
                         {"valid_count", counts.valid}}}});
}

ApiReply invite_list(ApiCall& call) {
  const std::int64_t user_id = call.user_id();
  // A page holds 20 learners unless the call asks for another size, which may be at most 100.
  const Page paging = read_page(call, 20, 100);
  auto db = call.context().db.lease();
  // The total covers every invitation, not only the page returned.
  const std::int64_t total = invitation_counts(*db, user_id).total;
  json lists = json::array();
  for (const InvitedLearner& invited : invited_learners(*db, user_id, paging)) {
    lists.push_back({{"pc_user_id", invited.id},
                     {"nickname", invited.nickname},
                     {"mobile", masked_mobile(invited.mobile)},
                     {"create_time_text", local_time_text(invited.invited_at)}});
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
