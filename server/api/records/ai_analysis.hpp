// Automatic feedback on a topic-speaking answer, computed from what can be measured in it:
// the transcript, the speaking time against the 3 minutes, the marked characters and, when
// the evaluation gives one, fluency. It is not a language model's judgement and says so.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace kestrix::server::api::records {

using nlohmann::json;

struct TopicAnswerForAnalysis {
  json payload;              // the evaluation result as submitted (may be null)
  std::string paper_result;  // the submitted transcript
  std::string mine_audio;
  std::string zy_audio_url;
  int usage_time = 0;
};

struct AnalysisOutcome {
  bool ok = false;
  double score = 0;                // the item's score, out of 40
  std::string content;             // the transcript
  std::string error;               // why it failed
  json analysis = json::object();  // text_punctuated, summary, dimensions, suggestions
};

inline constexpr const char* kAutomaticFeedbackMark = "（自动生成的反馈）";

AnalysisOutcome analyse_topic_answer(const TopicAnswerForAnalysis& answer);

}  // namespace kestrix::server::api::records
