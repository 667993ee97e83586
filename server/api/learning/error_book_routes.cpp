#include "api/learning/error_book_routes.hpp"

#include <cstdint>
#include <string_view>
#include <vector>

#include "api/learning/error_book.hpp"
#include "api/local_time.hpp"
#include "api/paging.hpp"
#include "text/plain_text.hpp"

namespace kestrix::server::api::learning {
namespace {

constexpr std::size_t kMostIdsPerRemoval = 500;

// "1,2, 3" → {1, 2, 3}; empty pieces are skipped, anything but a positive number is refused.
std::vector<std::int64_t> parse_word_ids(std::string_view joined) {
  std::vector<std::int64_t> ids;
  while (true) {
    const auto comma = joined.find(',');
    std::string_view piece = text::trim(joined.substr(0, comma));
    if (!piece.empty()) {
      std::int64_t id = 0;
      for (char c : piece) {
        if (c < '0' || c > '9' || id > (INT64_MAX - 9) / 10) throw ApiError("参数错误: word_id");
        id = id * 10 + (c - '0');
      }
      if (id == 0) throw ApiError("参数错误: word_id");
      ids.push_back(id);
    }
    if (comma == std::string_view::npos) break;
    joined.remove_prefix(comma + 1);
  }
  return ids;
}

ApiReply fallible_list(ApiCall& call) {
  const std::int64_t user_id = call.user_id();
  const auto test_type = call.integer("test_type");
  if (!test_type || *test_type < 1 || *test_type > 3) throw ApiError("参数错误: test_type");
  const Page paging = read_page(call, 60, 200);

  auto db = call.context().db.lease();
  auto count = db->prepare(
      "SELECT count(*) FROM error_book WHERE user_id = ?1 AND test_type = ?2 AND mastered = 0");
  count.bind_all(user_id, *test_type);
  count.step();
  const std::int64_t total = count.integer(0);

  auto rows = db->prepare(R"sql(
      SELECT id, chars, testing_title, mine_audio FROM error_book
      WHERE user_id = ?1 AND test_type = ?2 AND mastered = 0
      ORDER BY updated_at DESC, position, id LIMIT ?3 OFFSET ?4)sql");
  rows.bind_all(user_id, *test_type, paging.limit, paging.offset());
  json lists = json::array();
  while (rows.step()) {
    const std::int64_t word_id = rows.integer(0);
    json word = json::parse(rows.text(1), nullptr, false);
    if (!word.is_array()) word = json::array();
    // Every character carries its entry's id so that a reading of the entries can be matched back.
    for (auto& character : word) character["id"] = word_id;
    lists.push_back({{"word", std::move(word)},
                     {"word_id", word_id},
                     {"testing_title", rows.text(2)},
                     {"mine_audio", rows.text(3)}});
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
  const auto ids = parse_word_ids(call.text_or("word_id", ""));
  if (ids.empty()) throw ApiError("请选择要移出的易错记录");
  if (ids.size() > kMostIdsPerRemoval) throw ApiError("一次最多移出 500 条易错记录");

  auto db = call.context().db.lease();
  storage::Transaction transaction(*db);
  const std::int64_t now = now_seconds();
  int removed = 0;
  for (std::int64_t id : ids) {
    db->prepare(
          "UPDATE error_book SET mastered = 1, updated_at = ?3 "
          "WHERE id = ?1 AND user_id = ?2 AND mastered = 0")
        .bind_all(id, user_id, now)
        .run();
    removed += db->changes();
  }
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
