#include "api/learning/error_book_routes.hpp"

#include <cstdint>
#include <string_view>
#include <vector>

#include "api/learning/error_book.hpp"
#include "api/learning/learning_store.hpp"
#include "api/local_time.hpp"
#include "api/paging.hpp"
#include "text/plain_text.hpp"

namespace kestrix::server::api::learning {
namespace {

constexpr std::size_t kMostIdsPerRemoval = 500;

ApiReply fallible_list(ApiCall& call) {
  const std::int64_t user_id = call.user_id();
  const auto test_type = call.integer("test_type");
  if (!test_type || *test_type < 1 || *test_type > 3) throw ApiError("参数错误: test_type");
  const Page paging = read_page(call, 60, 200);

  auto db = call.context().db.lease();
  const int category = static_cast<int>(*test_type);
  const std::int64_t total = count_open_entries(*db, user_id, category);
  json lists = json::array();
  for (const OpenEntry& entry : open_entries(*db, user_id, category, paging)) {
    json word = json::parse(entry.chars_json, nullptr, false);
    if (!word.is_array()) word = json::array();
    // Every character carries its entry's id so that a reading of the entries can be matched back.
    for (auto& character : word) character["id"] = entry.id;
    lists.push_back({{"word", std::move(word)},
                     {"word_id", entry.id},
                     {"testing_title", entry.testing_title},
                     {"mine_audio", entry.mine_audio}});
  }
  return ApiReply(json{{"lists", std::move(lists)},
                       {"total", total},
                       {"page", paging.page},
                       {"limit", paging.limit}});
}

// Entries leave the list as mastered. Only the caller's own open entries change; ids that are
// someone else's, unknown or already mastered are passed over, and when none is left the call is
// refused with one message for all three, so that it tells nothing about other learners' ids.
ApiReply fallible_remove(ApiCall& call) {
  const std::int64_t user_id = call.user_id();
  const auto ids = parse_entry_ids(call.text_or("word_id", ""));
  if (ids.empty()) throw ApiError("请选择要移出的易错记录");
  if (ids.size() > kMostIdsPerRemoval) throw ApiError("一次最多移出 500 条易错记录");

  auto db = call.context().db.lease();
  storage::Transaction transaction(*db);
  const std::int64_t now = now_seconds();
  int removed = 0;
  for (std::int64_t id : ids) removed += master_entry(*db, user_id, id, now) ? 1 : 0;
  if (removed == 0) throw ApiError("易错记录不存在或已移出");
  transaction.commit();
  return ApiReply(json{{"removed", removed}}, "已移出易错");
}

}  // namespace

void register_error_book_routes(ApiRoutes& api) {
  api.post("/test_paper/fallibleList", fallible_list);
  api.post("/test_paper/fallibleRemove", fallible_remove);
}

}  // namespace kestrix::server::api::learning
