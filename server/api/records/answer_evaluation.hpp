// The evaluation an exam answer is graded from: the speech service's own kept copy, named by the
// `audioUrl` of the result the exam submits. Nothing else in the submitted result is believed.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "api/records/exam_paper.hpp"
#include "server_context.hpp"

namespace kestrix::server::api::records {

using nlohmann::json;

// Seconds a learner's clock may run past the kept recording: the exam counts from its own start
// and stop, a little around the samples the service received.
inline constexpr int kUsageMarginSeconds = 5;

struct AnswerEvaluation {
  std::int64_t id = 0;
  std::string address;  // the kept answer's, as the service gave it
  json result;          // as the service sent it
  double recording_seconds = 0;
};

// The kept evaluation named by `submitted`'s audioUrl; nullopt when it names none (the answer is
// graded as nothing read). Refuses (ApiError) an address the service never evaluated and an
// evaluation of other material than the item: another mode, other characters or other readings.
std::optional<AnswerEvaluation> answer_evaluation(storage::Connection& db,
                                                  const ServerContext& context,
                                                  const ExamPaper& paper, int test_type,
                                                  const json& submitted);

// What the item is read against, as the exam builds it from the paper: annotated characters for
// items 1 and 2, the essay's text for item 3; "" for item 4, which is spoken freely.
std::string item_reference_text(const ExamPaper& paper, int test_type);

// The learner's own count of seconds, kept within what the recording shows: no less than the
// samples received, no more than a few seconds beyond them.
int usage_within_recording(int usage_time, double recording_seconds);

}  // namespace kestrix::server::api::records
