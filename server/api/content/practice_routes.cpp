// The practice centre's pronunciation material and the courses.
#include "api/content/practice_routes.hpp"

#include <string>

#include "api/content/content_store.hpp"
#include "api/content/media_address.hpp"
#include "api/content/required_id.hpp"
#include "api/paging.hpp"

namespace kestrix::server::api::content {

namespace {

// Answers the bare array of types in their stored order, not wrapped in an object.
ApiReply type_list(ApiCall& call) {
  call.user_id();
  auto db = call.context().db.lease();
  json types = json::array();
  for (const PronounceType& type : list_pronounce_types(*db))
    types.push_back({{"id", type.id}, {"title", type.title}});
  return ApiReply(std::move(types));
}

ApiReply pronounce_list(ApiCall& call) {
  call.user_id();
  const std::int64_t type_id = required_id(call, "type_id", "请选择发音类型");
  auto db = call.context().db.lease();
  // Checked separately so an unknown type is refused instead of answering an empty list.
  if (!pronounce_type_exists(*db, type_id)) throw ApiError("发音类型不存在");
  json lists = json::array();
  for (const PronounceEntry& item : list_pronounce_items(*db, type_id)) {
    // A new group starts whenever the sound differs from the previous row's sound. This yields one
    // group per sound only because list_pronounce_items returns a sound's items together. Example:
    // rows a, a, b give two groups holding two items and one item.
    if (lists.empty() || lists.back()["sound"] != item.sound)
      lists.push_back({{"sound", item.sound}, {"items", json::array()}});
    lists.back()["items"].push_back({{"id", item.id}, {"letter", item.letter}});
  }
  return ApiReply(json{{"lists", std::move(lists)}});
}

ApiReply pronounce_detail(ApiCall& call) {
  call.user_id();
  const std::int64_t id = required_id(call, "id", "请选择发音");
  auto db = call.context().db.lease();
  auto item = find_pronounce_item(*db, id);
  if (!item) throw ApiError("发音内容不存在");
  // The stored details are moved out and then given id, type_id and sound from the row, which
  // replace any stored keys of those names.
  json details = std::move(item->details);
  details["id"] = id;
  details["type_id"] = item->type_id;
  details["sound"] = item->sound;
  details["skill_thumbnail"] = media_address(call.context(), details.value("skill_thumbnail", ""));
  return ApiReply(json{{"details", std::move(details)}});
}

// totalnum carries the course's whole lesson count.
json course_json(const ServerContext& context, const Course& course) {
  return {{"id", course.id},
          {"title", course.title},
          {"image", media_address(context, course.image)},
          {"tags", course.tags},
          {"introduction", course.introduction},
          {"category_name", course.category_name},
          {"weight", course.weight},
          {"visits", course.visits},
          {"type", course.type},
          {"isvideo", course.isvideo},
          {"update_time", course.update_time},
          {"totalnum", course.lesson_count}};
}

ApiReply course_list(ApiCall& call) {
  call.user_id();
  const Page page = read_page(call, 20);
  // `type` empty text (the client's default) lists every course.
  const std::int64_t type = call.integer_or("type", 0);
  auto db = call.context().db.lease();
  // total uses the same type filter as the page.
  const std::int64_t total = count_courses(*db, type);
  json lists = json::array();
  for (const Course& course : list_courses(*db, type, page))
    lists.push_back(course_json(call.context(), course));
  return ApiReply(json{{"lists", std::move(lists)}, {"total", total}},
                  total == 0 ? "暂无课程" : "操作成功");
}

ApiReply course_detail(ApiCall& call) {
  call.user_id();
  const std::int64_t id = required_id(call, "id", "课程ID不能为空");
  const Page page = read_page(call, 20);
  auto db = call.context().db.lease();
  // The visit update and the reads run in one transaction, which commits only after the lesson
  // page is built.
  storage::Transaction tx(*db);
  auto course = find_course(*db, id);
  if (!course) throw ApiError("课程不存在或已下架");
  // A visit is counted when the course is opened, not for each further page of its lessons.
  if (page.page == 1) {
    count_course_visit(*db, id);
    // Bumps the loaded copy too, so the reply includes this visit without reading the row again.
    ++course->visits;
  }
  json lists = json::array();
  for (const Lesson& lesson : list_lessons(*db, id, page)) {
    lists.push_back({{"id", lesson.id},
                     {"title", lesson.title},
                     {"video", media_address(call.context(), lesson.video)},
                     {"thumbnail", media_address(call.context(), lesson.thumbnail)},
                     {"video_time", lesson.video_time}});
  }
  tx.commit();
  // total is the course's whole lesson count, not the size of this page.
  return ApiReply(json{{"details", course_json(call.context(), *course)},
                       {"lists", std::move(lists)},
                       {"total", course->lesson_count}});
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
