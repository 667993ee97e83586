// A learner's recording named by its address: only files on this server's media path are read,
// so that an evaluation never fetches an arbitrary address.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "server_context.hpp"

namespace kestrix::server::api::reading_evaluation {

// The samples of the WAV at `address` ("/media/…", "media/…" or on the server's public origin):
// 16 kHz, mono, 16-bit PCM, at most 300 s. Anything else is refused with ApiError.
std::vector<std::int16_t> read_recorded_answer(const ServerContext& context, const std::string& address);

// The recording at `address` evaluated against `reference` (annotated or plain text), or as free
// speech without one: the evaluator's payload, scores on 0–100.
nlohmann::json evaluate_recorded_answer(const ServerContext& context, const std::string& address,
                                        const std::optional<std::string>& reference);

}  // namespace kestrix::server::api::reading_evaluation
