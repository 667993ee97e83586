// Papers: the list, the simulated exam's settings and paper content, and the practice centre's
// paper content cut into groups.
#include "api/content/paper_routes.hpp"

#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <unordered_map>

#include "api/content/content_schema.hpp"
#include "api/content/content_store.hpp"
#include "api/content/media_address.hpp"
#include "api/content/reading_cuts.hpp"
#include "api/content/required_id.hpp"
#include "api/paging.hpp"

namespace kestrix::server::api::content {

namespace {

// Lists papers of every kind, with no keyword search. An absent fast lists all kinds, and 0 for
// test_type or classify matches any. The default page size is 50.
ApiReply paper_list(ApiCall& call) {
  call.user_id();
  const Page page = read_page(call, 50);
  const auto fast = call.integer("fast");
  const std::int64_t test_type = call.integer_or("test_type", 0);
  const std::int64_t classify = call.integer_or("classify", 0);
  if (test_type < 0 || classify < 0 || (fast && *fast < 0))
    throw ApiError("参数错误: 试卷筛选条件");

  auto db = call.context().db.lease();
  PaperFilter filter;
  filter.fast = fast;
  filter.test_type = test_type;
  filter.classify = classify;
  const std::int64_t total = count_papers(*db, filter);
  json lists = json::array();
  for (const PaperEntry& paper : list_papers(*db, filter, page)) {
    lists.push_back({{"id", paper.id},
                     {"title", paper.title},
                     {"fast", paper.fast},
                     {"test_type", paper.test_type},
                     {"classify_id", paper.classify_id},
                     {"sort", paper.sort}});
  }
  // lists is copied into data, not moved, because lists.empty() is read afterwards. The message
  // follows this page, so a page past the end says 暂无试卷 even when total is above 0.
  json data = {{"lists", lists}, {"total", total}, {"page", page.page}, {"limit", page.limit}};
  return ApiReply(std::move(data), lists.empty() ? "暂无试卷" : "操作成功");
}

ApiReply exam_configuration(ApiCall& call) {
  call.user_id();
  auto db = call.context().db.lease();
  // Missing or non-string settings become empty text. Only the video is a media path, so only it
  // goes through media_address.
  const json settings = read_setting(*db, "introduction_video");
  const json reminder = read_setting(*db, "special_reminder");
  return ApiReply(
      json{{"introduction_video",
            media_address(call.context(), settings.is_string() ? settings.get<std::string>() : "")},
           {"special_reminder", reminder.is_string() ? reminder.get<std::string>() : ""}});
}

// Model-audio fields of exam details are stored relative to the media folder.
void complete_audio_addresses(const ServerContext& context, json& details) {
  // Rewrites the two top-level audio fields and reading.standard_audio in place, leaving missing
  // or non-string values alone. It runs on freshly loaded details, before the answer is cached.
  for (const char* key : {"monosyllable_audio", "polysyllabic_audio"}) {
    if (details.contains(key) && details[key].is_string()) {
      details[key] = media_address(context, details[key].get<std::string>());
    }
  }
  if (details.contains("reading") && details["reading"].is_object()) {
    json& reading = details["reading"];
    if (reading.contains("standard_audio") && reading["standard_audio"].is_string()) {
      reading["standard_audio"] =
          media_address(context, reading["standard_audio"].get<std::string>());
    }
  }
}

// Exam papers do not change once seeded, and their content is the largest answer the exam asks
// for; each paper's answer is serialised once per server.
class ExamDetailsCache {
 public:
  using Answer = std::shared_ptr<const std::string>;

  // A shared lock lets many requests look up at once, while store takes the exclusive lock.
  Answer find(std::int64_t id) const {
    std::shared_lock lock(mutex_);
    auto it = answers_.find(id);
    return it == answers_.end() ? nullptr : it->second;
  }
  void store(std::int64_t id, Answer answer) {
    std::unique_lock lock(mutex_);
    // emplace keeps an existing entry. When two requests build the same paper at once, the first
    // stored answer stays and the other answer is used only for its own reply.
    answers_.emplace(id, std::move(answer));
  }

 private:
  mutable std::shared_mutex mutex_;
  // Entries are never removed, so the map grows with each distinct paper served. Shared pointers
  // let a reply keep its text after the lock is released.
  std::unordered_map<std::int64_t, Answer> answers_;
};

ApiReply exam_details(ApiCall& call, ExamDetailsCache& cache) {
  call.user_id();
  const std::int64_t id = required_id(call, "id", "请选择试卷");
  // A hit answers before any connection is leased.
  if (auto cached = cache.find(id)) return ApiReply::serialized(std::move(cached));
  auto db = call.context().db.lease();
  auto paper = find_paper(*db, id);
  // Refusals are not cached, so a missing or wrong-kind id queries the database every time.
  if (!paper) throw ApiError("试卷不存在或已下架");
  if (paper->fast != kExamPaperKind) throw ApiError("该试卷不是模拟考试试卷");
  complete_audio_addresses(call.context(), paper->details);
  // error_handler_t::replace swaps invalid UTF-8 for the replacement character instead of
  // throwing. The answer is built completely before store, so a failure caches nothing.
  auto answer = std::make_shared<const std::string>(json{
      {"id", paper->id},
      {"title", paper->title},
      {"fast", paper->fast},
      {"details", paper->details}}.dump(-1, ' ', false, json::error_handler_t::replace));
  cache.store(id, answer);
  return ApiReply::serialized(std::move(answer));
}

json group(const ServerContext& context, json content, const std::string& audio) {
  return json{{"content", std::move(content)}, {"audio", media_address(context, audio)}};
}

ApiReply reading_paper_details(ApiCall& call) {
  call.user_id();
  const std::int64_t id = required_id(call, "id", "请选择试卷");
  const std::int64_t test_type = call.integer_or("test_type", 0);
  auto db = call.context().db.lease();
  auto paper = find_paper(*db, id);
  if (!paper) throw ApiError("试卷不存在或已下架");
  if (paper->fast != kPracticePaperKind) throw ApiError("该试卷没有练习内容");
  if (test_type != 0 && test_type != paper->test_type) throw ApiError("试卷与所选题型不一致");

  const ServerContext& context = call.context();
  json content = json::array();
  // Reading (3) and speaking (4) papers are cut by reading_type; the other types send their stored
  // groups.
  if (paper->test_type == 3 || paper->test_type == 4) {
    const std::int64_t reading_type = call.integer_or("reading_type", 1);
    const json& paragraphs =
        paper->details.contains("paragraphs") ? paper->details["paragraphs"] : json::array();
    const std::string audio = paper->details.value("audio", "");
    // Whole text (1, the default) is one group carrying the paper's audio; by paragraph (2) and by
    // sentence (3) give groups without audio. Example: two paragraphs of three sentences each give
    // 1, 2 or 6 groups.
    if (reading_type == 1) {
      content.push_back(group(context, paragraphs, audio));
    } else if (reading_type == 2) {
      for (const auto& paragraph : paragraphs)
        content.push_back(group(context, json::array({paragraph}), ""));
    } else if (reading_type == 3) {
      for (const auto& paragraph : paragraphs) {
        for (auto& sentence : split_sentences(paragraph)) {
          content.push_back(group(context, json::array({std::move(sentence)}), ""));
        }
      }
    } else {
      // Only types 3 and 4 check reading_type; other types ignore it.
      throw ApiError("练习方式不正确，请选择整篇、按段或按句");
    }
  } else {
    const json& groups =
        paper->details.contains("groups") ? paper->details["groups"] : json::array();
    // A group item without words or audio gets an empty array or empty text.
    for (const auto& item : groups)
      content.push_back(
          group(context, item.value("words", json::array()), item.value("audio", "")));
  }
  return ApiReply(json{{"id", paper->id},
                       {"title", paper->title},
                       {"test_type", paper->test_type},
                       {"content", content}});
}

}  // namespace

void register_paper_routes(ApiRoutes& api) {
  api.post("/test_paper/lists", paper_list);
  api.post("/test_paper/configuration", exam_configuration);
  // The exam asks for it on every start; after the first answer it is kept in memory.
  api.post_quick_read("/test_paper/details",
                      [cache = std::make_shared<ExamDetailsCache>()](ApiCall& call) {
                        // The cache is created once at registration and kept alive by the lambda's
                        // shared_ptr, so every call to this route shares it.
                        return exam_details(call, *cache);
                      });
  api.post("/test_paper/getReadingPaperDetails", reading_paper_details);
}

}  // namespace kestrix::server::api::content
