// Special practice: item types, categories, papers with search and paging, and one paper with
// its lines and engine reference text. A learner's last attempt comes from special_attempts.
#include "api/content/focused_practice_routes.hpp"

#include <ctime>
#include <optional>
#include <string>

#include "api/content/content_schema.hpp"
#include "api/content/reference_text.hpp"
#include "api/local_time.hpp"
#include "api/paging.hpp"
#include "text/plain_text.hpp"

namespace kestrix::server::api::content {

namespace {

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

std::int64_t required_type(const ApiCall& call) {
  const auto test_type = call.integer("test_type");
  if (!test_type) throw ApiError("请选择题型");
  if (*test_type < 1 || *test_type > 4) throw ApiError("题型不正确");
  return *test_type;
}

// The learner's last attempt at a paper, or null.
json last_attempt(storage::Connection& db, std::int64_t user_id, std::int64_t paper_id,
                  bool with_time) {
  auto select = db.prepare(
      "SELECT total_score, error_total, created_at, id FROM special_attempts "
      "WHERE user_id = ?1 AND paper_id = ?2 ORDER BY id DESC LIMIT 1");
  select.bind_all(user_id, paper_id);
  if (!select.step()) return nullptr;
  json last = {{"id", select.integer(3)},
               {"total_score", select.real(0)},
               {"error_total", select.integer(1)}};
  if (with_time) last["time_text"] = local_time_text(select.integer(2));
  return last;
}

ApiReply categories(ApiCall& call) {
  const std::int64_t user_id = call.user_id();
  auto db = call.context().db.lease();
  json list = json::array();
  for (std::int64_t type = 1; type <= 4; ++type) {
    auto count = db->prepare("SELECT COUNT(*) FROM papers WHERE fast = ?1 AND test_type = ?2");
    count.bind_all(kSpecialPaperKind, type);
    count.step();
    auto last = db->prepare(
        "SELECT total_score FROM special_attempts WHERE user_id = ?1 AND test_type = ?2 ORDER BY "
        "id DESC LIMIT 1");
    last.bind_all(user_id, type);
    json last_record = last.step() ? json{{"total_score", last.real(0)}} : json(nullptr);
    list.push_back({{"type", type},
                    {"type_text", type_text(type)},
                    {"paper_total", count.integer(0)},
                    {"last_record", last_record}});
  }
  return ApiReply(json{{"categories", std::move(list)}});
}

ApiReply classifies(ApiCall& call) {
  call.user_id();
  const std::int64_t test_type = required_type(call);
  auto db = call.context().db.lease();
  auto select = db->prepare(
      "SELECT c.id, c.title, (SELECT COUNT(*) FROM papers p WHERE p.fast = c.fast AND "
      "p.classify_id = c.id) "
      "FROM paper_classifies c WHERE c.fast = ?1 AND c.test_type = ?2 ORDER BY c.sort, c.id");
  select.bind_all(kSpecialPaperKind, test_type);
  json lists = json::array();
  while (select.step()) {
    lists.push_back(
        {{"id", select.integer(0)}, {"title", select.text(1)}, {"total", select.integer(2)}});
  }
  return ApiReply(json{{"lists", std::move(lists)}});
}

// The keyword matches literally: %, _ and the escape character itself are escaped.
std::string like_pattern(const std::string& keyword) {
  std::string pattern = "%";
  for (char c : keyword) {
    if (c == '%' || c == '_' || c == '\\') pattern += '\\';
    pattern += c;
  }
  return pattern + "%";
}

ApiReply papers(ApiCall& call) {
  const std::int64_t user_id = call.user_id();
  const std::int64_t test_type = required_type(call);
  const std::int64_t classify = call.integer_or("classify", 0);
  if (classify < 0) throw ApiError("参数错误: classify");
  const Page page = read_page(call, 20);
  const std::string keyword(text::trim(call.text_or("keyword", "")));
  if (keyword.size() > 100) throw ApiError("搜索内容过长");
  const std::string pattern = like_pattern(keyword);

  const char* where =
      " FROM papers WHERE fast = ?1 AND test_type = ?2 AND (?3 = 0 OR classify_id = ?3) "
      "AND title LIKE ?4 ESCAPE '\\'";
  auto db = call.context().db.lease();
  auto count = db->prepare(std::string("SELECT COUNT(*)") + where);
  count.bind_all(kSpecialPaperKind, test_type, classify, pattern);
  count.step();
  const std::int64_t total = count.integer(0);

  auto select = db->prepare(std::string("SELECT id, title") + where +
                            " ORDER BY sort, id LIMIT ?5 OFFSET ?6");
  select.bind_all(kSpecialPaperKind, test_type, classify, pattern, page.limit, page.offset());
  json lists = json::array();
  while (select.step()) lists.push_back({{"id", select.integer(0)}, {"title", select.text(1)}});
  for (auto& entry : lists)
    entry["last"] = last_attempt(*db, user_id, entry["id"].get<std::int64_t>(), false);
  return ApiReply(json{{"lists", std::move(lists)},
                       {"total", total},
                       {"page", page.page},
                       {"limit", page.limit}},
                  total == 0 ? "暂无试卷" : "操作成功");
}

// What the engine reads against: the characters of a single-syllable paper, the words (one a
// line) of a multi-syllable paper, the plain text of an essay; topics are spoken freely.
std::string reference_for(std::int64_t test_type, const json& details) {
  const json& groups = details.contains("groups") ? details["groups"] : json::array();
  std::string text;
  if (test_type == 1) {
    json characters = json::array();
    for (const auto& line : groups) {
      for (const auto& character : line) characters.push_back(character);
    }
    text = single_syllable_reference(characters);
  } else if (test_type == 2) {
    text = multi_syllable_reference(groups);
  } else if (test_type == 3) {
    text = details.value("text", "");
  }
  return std::string(text::trim(text));
}

ApiReply detail(ApiCall& call) {
  const std::int64_t user_id = call.user_id();
  const auto paper_id = call.integer("paper_id");
  if (!paper_id) throw ApiError("请选择试卷");
  const std::int64_t asked_type = call.integer_or("test_type", 0);
  auto db = call.context().db.lease();
  auto select =
      db->prepare("SELECT id, title, test_type, details FROM papers WHERE id = ?1 AND fast = ?2");
  select.bind_all(*paper_id, kSpecialPaperKind);
  if (!select.step()) throw ApiError("试卷不存在或已下架");
  const std::int64_t test_type = select.integer(2);
  if (asked_type != 0 && asked_type != test_type) throw ApiError("试卷与所选题型不一致");
  json details = json::parse(select.text(3), nullptr, false);
  if (!details.is_object()) details = json::object();
  json data = {{"id", select.integer(0)},
               {"title", select.text(1)},
               {"test_type", test_type},
               {"type_text", type_text(test_type)},
               {"groups", details.value("groups", json::array())},
               {"ref_text", reference_for(test_type, details)}};
  data["last"] = last_attempt(*db, user_id, *paper_id, true);
  return ApiReply(std::move(data));
}

}  // namespace

void register_special_routes(ApiRoutes& api) {
  api.post("/special/categories", categories);
  api.post("/special/classifies", classifies);
  api.post("/special/papers", papers);
  api.post("/special/detail", detail);
}

}  // namespace kestrix::server::api::content
