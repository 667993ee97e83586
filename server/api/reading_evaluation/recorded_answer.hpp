// A learner's recording evaluated over HTTP (practice readings, error-book readings, special
// practice). Only answers the speech service kept are read, and each belongs to the first learner
// who uses it: model readings, other learners' answers and files from elsewhere are refused, and
// the server never fetches an arbitrary address.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "server_context.hpp"

namespace kestrix::server::api::reading_evaluation {

// The recording at `address` evaluated against `reference` (annotated or plain text), or as free
// speech without one: the evaluator's payload, scores on 0–100. The service's own evaluation is
// answered again when it was made for the same reading; another reading evaluates the kept
// recording anew. Refusals are ApiError.
nlohmann::json evaluate_learners_recording(ServerContext& context, std::int64_t user_id,
                                           const std::string& address,
                                           const std::optional<std::string>& reference);

}  // namespace kestrix::server::api::reading_evaluation
