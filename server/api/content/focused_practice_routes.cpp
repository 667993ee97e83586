// Special practice: item types, categories, papers with search and paging, and one paper with
// its lines and engine reference text. A learner's last attempt comes from special_attempts.
#include "api/content/focused_practice_routes.hpp"

#include <string>

#include "api/content/content_schema.hpp"
#include "api/content/content_store.hpp"
#include "api/content/reference_text.hpp"
#include "api/local_time.hpp"
#include "api/paging.hpp"
#include "text/plain_text.hpp"

namespace kestrix::server::api::content {

namespace {

// Display names for item types 1 to 4. Any other value gives empty text rather than an error, so
// detail still answers for a paper whose test_type lies outside that range.
const char* type_text(std::int64_t test_type) {
  switch (test_type) {
    case 1:
      return "读单音节字词";
    case 2:
      return "读多音节词语";
    case 3:
      return "朗读短文";
    case 4:
      return "命题说话";
    default:
      return "";
  }
}

// Refuses an absent test_type and anything outside 1 to 4, so callers can query with the result
// directly.
std::int64_t required_type(const ApiCall& call) {
  const auto test_type = call.integer("test_type");
  if (!test_type) throw ApiError("请选择题型");
  if (*test_type < 1 || *test_type > 4) throw ApiError("题型不正确");
  return *test_type;
}

// The learner's last attempt at a paper, or null.
json last_attempt(storage::Connection& db, std::int64_t user_id, std::int64_t paper_id,
                  bool with_time) {
  // Runs one query per call. with_time adds time_text built from created_at; detail asks for it
  // and the paper list leaves it out.
  const auto attempt = find_last_attempt(db, user_id, paper_id);
  if (!attempt) return nullptr;
  json last = {{"id", attempt->id},
               {"total_score", attempt->total_score},
               {"error_total", attempt->error_total}};
  if (with_time) last["time_text"] = local_time_text(attempt->created_at);
  return last;
}

ApiReply categories(ApiCall& call) {
  const std::int64_t user_id = call.user_id();
  auto db = call.context().db.lease();
  json list = json::array();
  // Builds one entry per item type, each costing two queries on the same connection. paper_total
  // goes through count_papers, so it counts only listed special papers, and the empty
  // title_contains matches all titles.
  for (std::int64_t type = 1; type <= 4; ++type) {
    PaperFilter of_type;
    of_type.fast = kSpecialPaperKind;
    of_type.test_type = type;
    const auto last_score = last_score_for_type(*db, user_id, type);
    list.push_back(
        {{"type", type},
         {"type_text", type_text(type)},
         {"paper_total", count_papers(*db, of_type)},
         {"last_record", last_score ? json{{"total_score", *last_score}} : json(nullptr)}});
  }
  return ApiReply(json{{"categories", std::move(list)}});
}

ApiReply classifies(ApiCall& call) {
  call.user_id();
  const std::int64_t test_type = required_type(call);
  auto db = call.context().db.lease();
  json lists = json::array();
  for (const Classify& classify : list_classifies(*db, kSpecialPaperKind, test_type)) {
    lists.push_back(
        {{"id", classify.id}, {"title", classify.title}, {"total", classify.paper_count}});
  }
  return ApiReply(json{{"lists", std::move(lists)}});
}

ApiReply papers(ApiCall& call) {
  const std::int64_t user_id = call.user_id();
  const std::int64_t test_type = required_type(call);
  // 0 means every category; negatives are refused.
  const std::int64_t classify = call.integer_or("classify", 0);
  if (classify < 0) throw ApiError("参数错误: classify");
  const Page page = read_page(call, 20);
  // The keyword is trimmed before the length check, so surrounding spaces don't count. size()
  // counts bytes, so the limit of 100 is in UTF-8 bytes, not characters.
  const std::string keyword(text::trim(call.text_or("keyword", "")));
  if (keyword.size() > 100) throw ApiError("搜索内容过长");

  auto db = call.context().db.lease();
  PaperFilter filter;
  filter.fast = kSpecialPaperKind;
  filter.test_type = test_type;
  filter.classify = classify;
  filter.title_contains = keyword;
  const std::int64_t total = count_papers(*db, filter);
  json lists = json::array();
  // last_attempt runs one query per listed paper, so a page costs up to limit extra queries.
  for (const PaperEntry& paper : list_papers(*db, filter, page)) {
    lists.push_back({{"id", paper.id},
                     {"title", paper.title},
                     {"last", last_attempt(*db, user_id, paper.id, false)}});
  }
  // The message follows total, not this page, so a page beyond the end still reports success when
  // other pages hold papers.
  return ApiReply(json{{"lists", std::move(lists)},
                       {"total", total},
                       {"page", page.page},
                       {"limit", page.limit}},
                  total == 0 ? "暂无试卷" : "操作成功");
}

ApiReply detail(ApiCall& call) {
  const std::int64_t user_id = call.user_id();
  const auto paper_id = call.integer("paper_id");
  if (!paper_id) throw ApiError("请选择试卷");
  const std::int64_t asked_type = call.integer_or("test_type", 0);
  auto db = call.context().db.lease();
  const auto paper = find_paper(*db, *paper_id);
  // A paper of another kind gets the same refusal as a missing id, so this route only shows
  // special papers.
  if (!paper || paper->fast != kSpecialPaperKind) throw ApiError("试卷不存在或已下架");
  // An absent or 0 test_type skips this check.
  if (asked_type != 0 && asked_type != paper->test_type) throw ApiError("试卷与所选题型不一致");
  // groups falls back to an empty array when details lacks it. ref_text is built from the type and
  // the whole details object.
  return ApiReply(json{{"id", paper->id},
                       {"title", paper->title},
                       {"test_type", paper->test_type},
                       {"type_text", type_text(paper->test_type)},
                       {"groups", paper->details.value("groups", json::array())},
                       {"ref_text", paper_reference_text(paper->test_type, paper->details)},
                       {"last", last_attempt(*db, user_id, *paper_id, true)}});
}

}  // namespace

void register_special_routes(ApiRoutes& api) {
  api.post("/special/categories", categories);
  api.post("/special/classifies", classifies);
  api.post("/special/papers", papers);
  api.post("/special/detail", detail);
}

}  // namespace kestrix::server::api::content
