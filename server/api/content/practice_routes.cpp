// The practice centre's pronunciation material and the courses.
#include "api/content/practice_routes.hpp"

#include <string>

#include "api/content/media_address.hpp"
#include "api/paging.hpp"

namespace kestrix::server::api::content {

namespace {

std::int64_t required_id(const ApiCall& call, const char* key, const char* missing) {
  const auto id = call.integer(key);
  if (!id) throw ApiError(missing);
  if (*id <= 0) throw ApiError(std::string("参数错误: ") + key);
  return *id;
}

ApiReply type_list(ApiCall& call) {
  call.user_id();
  auto db = call.context().db.lease();
  auto select = db->prepare("SELECT id, title FROM pronounce_types ORDER BY sort, id");
  json types = json::array();
  while (select.step()) types.push_back({{"id", select.integer(0)}, {"title", select.text(1)}});
  return ApiReply(std::move(types));
}

ApiReply pronounce_list(ApiCall& call) {
  call.user_id();
  const std::int64_t type_id = required_id(call, "type_id", "请选择发音类型");
  auto db = call.context().db.lease();
  auto type = db->prepare("SELECT 1 FROM pronounce_types WHERE id = ?1");
  type.bind_all(type_id);
  if (!type.step()) throw ApiError("发音类型不存在");

  // Sounds in the order of their first item; items in their own order under each sound.
  auto select = db->prepare(
      "SELECT id, sound, json_extract(details, '$.letter') FROM pronounce_items WHERE type_id = ?1 "
      "ORDER BY (SELECT MIN(sort) FROM pronounce_items AS first WHERE first.type_id = "
      "pronounce_items.type_id "
      "AND first.sound = pronounce_items.sound), sort, id");
  select.bind_all(type_id);
  json lists = json::array();
  while (select.step()) {
    const std::string sound = select.text(1);
    if (lists.empty() || lists.back()["sound"] != sound)
      lists.push_back({{"sound", sound}, {"items", json::array()}});
    lists.back()["items"].push_back({{"id", select.integer(0)}, {"letter", select.text(2)}});
  }
  return ApiReply(json{{"lists", std::move(lists)}});
}

ApiReply pronounce_detail(ApiCall& call) {
  call.user_id();
  const std::int64_t id = required_id(call, "id", "请选择发音");
  auto db = call.context().db.lease();
  auto select = db->prepare("SELECT type_id, sound, details FROM pronounce_items WHERE id = ?1");
  select.bind_all(id);
  if (!select.step()) throw ApiError("发音内容不存在");
  json details = json::parse(select.text(2), nullptr, false);
  if (!details.is_object()) details = json::object();
  details["id"] = id;
  details["type_id"] = select.integer(0);
  details["sound"] = select.text(1);
  details["skill_thumbnail"] = media_address(call.context(), details.value("skill_thumbnail", ""));
  return ApiReply(json{{"details", std::move(details)}});
}

json course_entry(const ServerContext& context, storage::Statement& row) {
  return {{"id", row.integer(0)},
          {"title", row.text(1)},
          {"image", media_address(context, row.text(2))},
          {"tags", row.text(3)},
          {"introduction", row.text(4)},
          {"category_name", row.text(5)},
          {"weight", row.integer(6)},
          {"visits", row.integer(7)},
          {"type", row.integer(8)},
          {"isvideo", row.integer(9)},
          {"update_time", row.integer(10)},
          {"totalnum", row.integer(11)}};
}

constexpr const char* kCourseColumns =
    "SELECT id, title, image, tags, introduction, category_name, weight, visits, type, isvideo, "
    "update_time, "
    "(SELECT COUNT(*) FROM course_lessons WHERE course_id = courses.id) FROM courses ";

ApiReply course_list(ApiCall& call) {
  call.user_id();
  const Page page = read_page(call, 20);
  // `type` empty text (the client's default) lists every course.
  const std::int64_t type = call.integer_or("type", 0);
  auto db = call.context().db.lease();
  auto count = db->prepare("SELECT COUNT(*) FROM courses WHERE ?1 = 0 OR type = ?1");
  count.bind_all(type);
  count.step();
  const std::int64_t total = count.integer(0);
  auto select =
      db->prepare(std::string(kCourseColumns) +
                  "WHERE ?1 = 0 OR type = ?1 ORDER BY weight DESC, sort, id LIMIT ?2 OFFSET ?3");
  select.bind_all(type, page.limit, page.offset());
  json lists = json::array();
  while (select.step()) lists.push_back(course_entry(call.context(), select));
  return ApiReply(json{{"lists", std::move(lists)}, {"total", total}},
                  total == 0 ? "暂无课程" : "操作成功");
}

ApiReply course_detail(ApiCall& call) {
  call.user_id();
  const std::int64_t id = required_id(call, "id", "课程ID不能为空");
  const Page page = read_page(call, 20);
  auto db = call.context().db.lease();
  storage::Transaction tx(*db);
  json details;
  {
    auto select = db->prepare(std::string(kCourseColumns) + "WHERE id = ?1");
    select.bind_all(id);
    if (!select.step()) throw ApiError("课程不存在或已下架");
    details = course_entry(call.context(), select);
  }
  // A visit is counted when the course is opened, not for each further page of its lessons.
  if (page.page == 1) {
    auto visit = db->prepare("UPDATE courses SET visits = visits + 1 WHERE id = ?1");
    visit.bind_all(id);
    visit.run();
    details["visits"] = details["visits"].get<std::int64_t>() + 1;
  }
  auto lessons = db->prepare(
      "SELECT id, title, video, thumbnail, video_time FROM course_lessons WHERE course_id = ?1 "
      "ORDER BY sort, id LIMIT ?2 OFFSET ?3");
  lessons.bind_all(id, page.limit, page.offset());
  json lists = json::array();
  while (lessons.step()) {
    lists.push_back({{"id", lessons.integer(0)},
                     {"title", lessons.text(1)},
                     {"video", media_address(call.context(), lessons.text(2))},
                     {"thumbnail", media_address(call.context(), lessons.text(3))},
                     {"video_time", lessons.text(4)}});
  }
  tx.commit();
  const std::int64_t total = details["totalnum"].get<std::int64_t>();
  return ApiReply(
      json{{"details", std::move(details)}, {"lists", std::move(lists)}, {"total", total}});
}

}  // namespace

void register_practice_routes(ApiRoutes& api) {
  api.post("/practice/typeList", type_list);
  api.post("/test_paper/pronounceList", pronounce_list);
  api.post("/test_paper/pronounceDetail", pronounce_detail);
  api.post("/practice/practiceCourse", course_list);
  api.post("/practice/PracticeDetail", course_detail);
}

}  // namespace kestrix::server::api::content
