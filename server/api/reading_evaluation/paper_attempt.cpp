/*
 * Handles one special-practice submission: the request and the paper are checked, the learner's
 * kept recording is evaluated against the paper's stored text (or as free speech for a talk), and
 * the scores are saved. A talk is scored by score_talk under the topic-speaking rules; every other
 * type copies the evaluator's scores and counts wrong characters. Saving the attempt and filing
 * its mistakes share one transaction, so either both are stored or neither is.
 */
#include "api/reading_evaluation/paper_attempt.hpp"

#include <cmath>

#include "api/content/content_schema.hpp"
#include "api/content/content_store.hpp"
#include "api/content/reference_text.hpp"
#include "api/learning/error_book.hpp"
#include "api/reading_evaluation/recorded_answer.hpp"
#include "api/records/answer_scoring.hpp"
#include "api/records/speech_payload.hpp"

namespace kestrix::server::api::reading_evaluation {
namespace {

// The item type treated as a talk: it has no reference text, and the topic rules score it.
constexpr std::int64_t kTopicType = 4;
// usage_time outside 0 to 300 seconds is refused before any evaluation runs.
constexpr std::int64_t kLongestAttemptSeconds = 300;

// Rounds to one decimal; for example, 83.46 gives 834.6, rounded to 835, so 83.5.
double tenths(double value) { return std::round(value * 10) / 10; }

// Wrong characters (level 3): what the learner is shown as read wrong.
std::int64_t wrong_characters(const json& words) {
  std::int64_t wrong = 0;
  for (const auto& word : words) {
    // The comparison's bool adds 1 per character; for example, words [[a,b],[c]] with b and c at
    // level 3 count 2.
    for (const auto& character : word) wrong += records::confidence_level_of(character) == 3;
  }
  return wrong;
}

// A talk has no text to compare with: it is scored by the exam's rules for item 4 on a scale of
// 100; completeness is the share of the three minutes credited, and accuracy cannot be measured.
void score_talk(const json& payload, content::NewSpecialAttempt& attempt) {
  const records::SpeechPayload speech = records::read_speech_payload(payload);
  const records::TopicScore topic = records::score_topic_speaking(
      records::topic_answer(speech, {}, static_cast<int>(attempt.usage_time)));
  // Rescales the topic score from the item's full marks to 100; if kFullMarks for type 4 were 40,
  // a score of 30 would give 75.0.
  attempt.total_score = tenths(topic.score * 100 / records::kFullMarks[kTopicType]);
  attempt.fluency_score = speech.fluency.value_or(0);
  attempt.integrity_score = tenths(topic.credited_seconds * 100 / records::kTopicSpeakingSeconds);
}

}  // namespace

ApiReply submit_special_attempt(ApiCall& call) {
  const std::int64_t user_id = call.user_id();
  const auto paper_id = call.integer("paper_id");
  if (!paper_id) throw ApiError("请选择试卷");
  const auto test_id = call.integer("test_id");
  // test_id is accepted only when it repeats paper_id.
  if (test_id && *test_id != *paper_id) throw ApiError("参数错误: test_id");
  const std::int64_t asked_type = call.integer_or("test_type", 0);
  const std::int64_t usage_time = call.integer_or("usage_time", 0);
  if (usage_time < 0 || usage_time > kLongestAttemptSeconds) throw ApiError("参数错误: usage_time");
  const std::string mine_audio = call.required_text("mine_audio", "录音");

  const auto paper = content::find_paper(*call.context().db.lease(), *paper_id);
  // A missing paper and a paper of another kind get the same refusal.
  if (!paper || paper->fast != content::kSpecialPaperKind) throw ApiError("试卷不存在或已下架");
  // A test_type of 0, or none at all, skips this check; any other value must equal the paper's own
  // type.
  if (asked_type != 0 && asked_type != paper->test_type) throw ApiError("试卷与所选题型不一致");

  // The paper is read against its stored text, not against what the client sends.
  const bool talk = paper->test_type == kTopicType;
  std::optional<std::string> reference;
  if (!talk) reference = content::paper_reference_text(paper->test_type, paper->details);
  // Throws ApiError when the recording is not a kept evaluation belonging to this learner, before
  // anything is stored.
  const json payload = evaluate_learners_recording(call.context(), user_id, mine_audio, reference);

  content::NewSpecialAttempt attempt;
  attempt.user_id = user_id;
  attempt.paper_id = paper->id;
  attempt.test_type = paper->test_type;
  attempt.usage_time = usage_time;
  attempt.mine_audio = mine_audio;
  // Defaults to an empty array when the payload has no words, so wrong_characters and
  // record_mistakes always receive an array.
  attempt.words = payload.value("words", json::array());
  if (talk) {
    score_talk(payload, attempt);
  } else {
    attempt.total_score = payload.value("overall", 0.0);
    attempt.accuracy_score = payload.value("accuracy", 0.0);
    attempt.fluency_score = payload.value("fluency", 0.0);
    attempt.integrity_score = payload.value("integrity", 0.0);
    attempt.error_total = wrong_characters(attempt.words);
  }

  std::int64_t record_id = 0;
  {
    // A new lease: the lease taken for find_paper was a temporary, released at the end of that
    // statement.
    auto db = call.context().db.lease();
    storage::Transaction transaction(*db);
    record_id = content::insert_special_attempt(*db, attempt);
    // Characters read wrong join the error book, as an exam answer's do.
    record_mistakes(*db, user_id, static_cast<int>(paper->test_type), attempt.words, paper->title,
                    mine_audio);
    transaction.commit();
  }
  // accuracy_score is answered as null for a talk, because score_talk never sets it.
  return ApiReply(json{{"total_score", attempt.total_score},
                       {"accuracy_score", talk ? json(nullptr) : json(attempt.accuracy_score)},
                       {"fluency_score", attempt.fluency_score},
                       {"integrity_score", attempt.integrity_score},
                       {"error_total", attempt.error_total},
                       {"usage_time", attempt.usage_time},
                       {"record_id", record_id},
                       {"words", std::move(attempt.words)}},
                  "练习已保存");
}

}  // namespace kestrix::server::api::reading_evaluation
