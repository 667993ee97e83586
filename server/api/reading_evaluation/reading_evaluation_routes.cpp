#include "api/reading_evaluation/reading_evaluation_routes.hpp"

#include <map>

#include "api/content/content_schema.hpp"
#include "api/learning/error_book.hpp"
#include "api/learning/learning_schema.hpp"
#include "api/learning/learning_store.hpp"
#include "api/reading_evaluation/model_recording.hpp"
#include "api/reading_evaluation/paper_attempt.hpp"
#include "api/reading_evaluation/recorded_answer.hpp"
#include "api/speech_service/speech_schema.hpp"
#include "text/code_points.hpp"
#include "text/plain_text.hpp"

namespace kestrix::server::api {
namespace {

using nlohmann::json;

constexpr std::size_t kMostEntriesPerReading = 200;
// More than a 300-second answer can hold: the longest material is an essay of about 400.
constexpr std::size_t kLongestReading = 2000;

// The material as the evaluator reads it: the reference text when the client built one, else the
// characters themselves — one word each for single syllables (item type 1).
std::string material(const ApiCall& call) {
  const std::string ref_text(text::trim(call.text_or("ref_text", "")));
  if (!ref_text.empty()) return ref_text;
  const std::string characters(text::trim(call.text_or("character", "")));
  if (call.integer_or("test_type", 1) != 1) return characters;
  std::string spaced;
  for (const auto& character : text::split_code_points(characters)) spaced += character + " ";
  return spaced;
}

// The learner's recording evaluated against `text`: the character results and the scores.
json evaluated(ServerContext& context, std::int64_t user_id, const std::string& text,
               const std::string& mine_audio) {
  const json result =
      reading_evaluation::evaluate_learners_recording(context, user_id, mine_audio, text);
  json answer = json::object();
  for (const char* key : {"words", "overall", "accuracy", "fluency", "integrity", "duration"}) {
    if (result.contains(key)) answer[key] = result[key];
  }
  return answer;
}

// Without `mine_audio`: the model recording. With it: the learner's recording evaluated against
// the material, with the model recording and the recording's address.
ApiReply follow_reading(ApiCall& call) {
  const std::int64_t user_id = call.user_id();
  const std::string text = material(call);
  if (text::trim(text).empty()) throw ApiError("请提供要朗读的内容");
  if (!text::utf8_length(text)) throw ApiError("参数错误: character");
  if (text::count_han(text) > kLongestReading) throw ApiError("朗读内容过长：一次最多 2000 个字");
  ServerContext& context = call.context();
  json data = {{"standard_audio", reading_evaluation::model_recording(context, text)}};
  const std::string mine_audio = call.text_or("mine_audio", "");
  if (mine_audio.empty()) return ApiReply(std::move(data));

  data.update(evaluated(context, user_id, text, mine_audio));
  data["mine_audio"] = mine_audio;
  return ApiReply(std::move(data));
}

// A reading of error-book entries: evaluated like any reading, then filed — a right reading masters
// an entry, a wrong one refreshes it — and each character result carries its entry's id.
ApiReply fallible_reading(ApiCall& call) {
  const std::int64_t user_id = call.user_id();
  const auto ids = learning::parse_entry_ids(call.text_or("word_id", ""));
  if (ids.empty()) throw ApiError("请选择要朗读的易错记录");
  if (ids.size() > kMostEntriesPerReading) throw ApiError("一次最多朗读 200 条易错记录");
  const auto category = call.integer("test_type");
  if (!category || *category < 1 || *category > 3) throw ApiError("参数错误: test_type");
  const std::string mine_audio = call.required_text("mine_audio", "录音");

  auto entries = learning::own_entries(*call.context().db.lease(), user_id, ids);
  std::erase_if(entries, [&](const auto& entry) { return entry.test_type != *category; });
  if (entries.empty()) throw ApiError("易错记录不存在或已移出");
  std::string text(text::trim(call.text_or("ref_text", "")));
  if (text.empty()) {
    for (const auto& entry : entries) text += entry.word_text + " ";
  }
  json result = evaluated(call.context(), user_id, text, mine_audio);
  json& words = result["words"];
  {
    auto db = call.context().db.lease();
    storage::Transaction transaction(*db);
    record_mistakes(*db, user_id, static_cast<int>(*category), words, "", mine_audio);
    transaction.commit();
  }
  std::map<std::string, std::int64_t> entry_of;
  for (const auto& entry : entries) entry_of.emplace(entry.word_text, entry.id);
  for (auto& word : words) {
    std::string word_text;
    for (const auto& character : word) word_text += character.value("text", "");
    // Single characters are filed one by one, words whole.
    for (auto& character : word) {
      auto found = entry_of.find(*category == 1 ? character.value("text", "") : word_text);
      if (found != entry_of.end()) character["id"] = found->second;
    }
  }
  return ApiReply(json{{"words", std::move(words)}, {"mine_audio", mine_audio}});
}

}  // namespace

void register_reading_evaluation_routes(ApiRoutes& api) {
  // Readings update the error book; special-practice attempts are kept with the papers.
  {
    auto db = api.context().db.lease();
    learning::migrate_learning_schema(*db);
    content::migrate_content_schema(*db);
    // Answers are graded from the speech service's kept evaluations.
    speech::migrate_speech_schema(*db);
  }
  api.post("/test_paper/followReading", follow_reading);
  api.post("/test_paper/fallibleReading", fallible_reading);
  api.post("/special/submit", reading_evaluation::submit_special_attempt);
}

}  // namespace kestrix::server::api
