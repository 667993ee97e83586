/*
 * Turns one submitted evaluation into the score stored with the answer. score_answer reads the
 * payload and marks its characters against the paper's words, using none for item 4, so the
 * results stand as spoken. Item 4 then goes through topic_answer and score_topic_speaking; items 1
 * to 3 go through score_reading_item with the paper's time limit.
 */
#include "api/records/answer_scoring.hpp"

#include <algorithm>

#include "text/code_points.hpp"

namespace kestrix::server::api::records {

using ::kestrix::server::text::count_han;

TopicAnswer topic_answer(const SpeechPayload& speech, const SyllableCounts& counts,
                         int usage_time) {
  TopicAnswer topic;
  topic.speech_seconds = speech.duration_seconds;
  topic.usage_time = usage_time;
  // Takes the largest of three estimates: 120 characters in the transcript, 95 read and 130
  // recognised give 130.
  topic.spoken_characters = std::max({static_cast<int>(count_han(speech.transcript)), counts.read(),
                                      speech.recognised_length.value_or(0)});
  topic.has_levels = counts.read() > 0;
  topic.wrong = counts.wrong;
  topic.defective = counts.defective;
  topic.fluency = speech.fluency;
  return topic;
}

ScoredAnswer score_answer(const ExamPaper& paper, int test_type, const json& payload,
                          const std::string& paper_result, int usage_time) {
  ScoredAnswer scored;
  scored.speech = read_speech_payload(payload);
  static const json kNoWords = json::array();
  MarkedAnswer marked =
      mark_answer(test_type == 4 ? kNoWords : paper.words(test_type), scored.speech.characters);
  scored.words = std::move(marked.words);
  scored.counts = marked.counts;
  const auto& c = scored.counts;

  if (test_type == 4) {
    // A non-empty submitted transcript is only stored and shown; topic_answer counts characters
    // from the recognised one.
    scored.transcript = paper_result.empty() ? scored.speech.transcript : paper_result;
    const TopicAnswer topic = topic_answer(scored.speech, c, usage_time);
    scored.spoken_characters = topic.spoken_characters;
    scored.topic = score_topic_speaking(topic);
    scored.score = scored.topic.score;
    scored.error_count = c.wrong + c.defective;
    return scored;
  }

  ReadingAnswer answer;
  answer.counts = c;
  answer.usage_time = usage_time;
  answer.time_limit = paper.time_limit(test_type);
  if (test_type == 3) answer.fluency = scored.speech.fluency;
  scored.score = score_reading_item(test_type, answer);
  // Unlike item 4, characters not read count as errors here.
  scored.error_count = c.wrong + c.defective + c.missed;
  return scored;
}

}  // namespace kestrix::server::api::records
