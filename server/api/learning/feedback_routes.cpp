/*
 * Takes problem reports from learners and lists their latest ones. submit checks the type, the
 * lengths and the log size before it leases a connection. It then counts the day's reports and
 * inserts the new one inside one transaction, so the daily cap and the insert see the same rows.
 * my_list turns stored type and status codes into display text and falls back to the stored code
 * when no text is known. type_texts serves both as submit's list of accepted types and as
 * my_list's labels.
 */
#include "api/learning/feedback_routes.hpp"

#include <map>

#include "api/learning/learning_store.hpp"
#include "api/local_time.hpp"
#include "text/plain_text.hpp"

namespace kestrix::server::api::learning {
namespace {

// Built once, on first call. Its keys are the only types submit accepts.
const std::map<std::string, std::string>& type_texts() {
  static const std::map<std::string, std::string> kTexts{{"bug", "功能异常"},
                                                         {"question", "使用疑问"},
                                                         {"content", "内容错误"},
                                                         {"suggest", "功能建议"},
                                                         {"other", "其他"}};
  return kTexts;
}

// A status not named here is shown as stored; for example, "waiting" stays "waiting".
std::string status_text(const std::string& status) {
  if (status == "processing") return "处理中";
  if (status == "resolved") return "已解决";
  if (status == "closed") return "已关闭";
  return status;
}

// An optional short field; longer than `most` characters is refused.
std::string short_field(const ApiCall& call, const std::string& key, std::size_t most,
                        const std::string& refusal) {
  // Blanks are trimmed before counting, and the limit is in characters, so 100 Chinese characters
  // (300 bytes) still pass a limit of 100.
  std::string value = std::string(text::trim_blanks(call.text_or(key, "")));
  if (character_count(value) > most) throw ApiError(refusal);
  return value;
}

ApiReply submit(ApiCall& call) {
  const std::int64_t user_id = call.user_id();
  const std::string type = call.text_or("type", "");
  if (!type_texts().contains(type)) throw ApiError("请选择问题类型");
  const std::string content = std::string(text::trim_blanks(call.text_or("content", "")));
  if (content.empty()) throw ApiError("请填写问题描述");
  if (character_count(content) > kLongestFeedback) throw ApiError("问题描述不能超过 2000 字");
  const std::string contact = short_field(call, "contact", 100, "联系方式不能超过 100 字");
  const std::string app_version = short_field(call, "app_version", 64, "参数错误: app_version");
  const std::string platform = short_field(call, "platform", 16, "参数错误: platform");
  const std::string system_info = short_field(call, "system_info", 1024, "参数错误: system_info");
  // The log is neither trimmed nor counted in characters, because its limit is in bytes.
  const std::string log = call.text_or("log", "");
  if (log.size() > kLargestFeedbackLog) throw ApiError("日志过大（最多 256 KB）");

  auto db = call.context().db.lease();
  storage::Transaction transaction(*db);
  const std::int64_t now = now_seconds();
  // The count runs from local midnight of today, inside the same transaction as the insert, so
  // once 20 reports of the day exist every further one is refused.
  if (count_feedback_since(*db, user_id, local_midnight(local_date_of(now))) >= kFeedbackPerDay) {
    throw ApiError("今天的反馈已达 20 条，请明天再提交");
  }
  const std::int64_t id = insert_feedback(
      *db, user_id, {type, content, contact, app_version, platform, system_info, log}, now);
  transaction.commit();
  return ApiReply(json{{"id", id}}, "感谢您的反馈");
}

ApiReply my_list(ApiCall& call) {
  const std::int64_t user_id = call.user_id();
  const std::int64_t limit = call.integer_or("limit", 10);
  if (limit < 1 || limit > 50) throw ApiError("参数错误: limit（1 到 50）");
  auto db = call.context().db.lease();
  json list = json::array();
  for (const FeedbackEntry& entry : recent_feedback(*db, user_id, limit)) {
    // A stored type missing from the table shows its raw code as type_text.
    auto type_text = type_texts().find(entry.type);
    list.push_back({{"id", entry.id},
                    {"type", entry.type},
                    {"type_text", type_text != type_texts().end() ? type_text->second : entry.type},
                    {"status", entry.status},
                    {"status_text", status_text(entry.status)},
                    {"create_date", local_time_text(entry.created_at)},
                    {"content", entry.content},
                    {"reply", entry.reply}});
  }
  return ApiReply(json{{"list", std::move(list)}});
}

}  // namespace

std::size_t character_count(std::string_view text) {
  std::size_t count = 0;
  // Counts every byte that is not a UTF-8 continuation byte (10xxxxxx). For example, "你好" is six
  // bytes and gives 2.
  for (unsigned char c : text) count += (c & 0xC0) != 0x80 ? 1 : 0;
  return count;
}

void register_feedback_routes(ApiRoutes& api) {
  api.post("/feedback/submit", submit);
  api.get("/feedback/myList", my_list);
}

}  // namespace kestrix::server::api::learning
