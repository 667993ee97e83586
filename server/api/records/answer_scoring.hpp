// Scores one submitted item answer against its paper: what is stored with the answer.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "api/records/answer_marking.hpp"
#include "api/records/exam_paper.hpp"
#include "api/records/exam_scoring.hpp"
#include "api/records/speech_payload.hpp"

namespace kestrix::server::api::records {

struct ScoredAnswer {
  double score = 0;
  // Characters read wrongly or inaccurately, plus (items 1 to 3) those not read.
  int error_count = 0;
  json words = json::array();
  SyllableCounts counts;
  SpeechPayload speech;
  std::string transcript;     // item 4: the submitted transcript, else the recognised text (shown)
  TopicScore topic;           // item 4 only
  int spoken_characters = 0;  // item 4: the characters said, as topic_answer counts them
};

// What a talk (item 4) is scored from: the evaluation's measures, its recognised text and the
// characters it marked. The characters said are the most of the recognised text's, the marked ones
// and the evaluation's estimate of syllables spoken (free speech has only that). A transcript the
// learner typed or sent is not a measurement and counts for nothing.
TopicAnswer topic_answer(const SpeechPayload& speech, const SyllableCounts& counts, int usage_time);

ScoredAnswer score_answer(const ExamPaper& paper, int test_type, const json& payload,
                          const std::string& paper_result, int usage_time);

}  // namespace kestrix::server::api::records
