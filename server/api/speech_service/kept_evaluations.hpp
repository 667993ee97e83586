// The evaluations the service made, found again by the address of the answer it kept: what exam
// answers and practice readings are scored from, so that a client's copy of a result is only ever
// for display.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "api/speech_service/speech_store.hpp"
#include "server_context.hpp"

namespace kestrix::server::api::speech {

// Where the service keeps answers: below the media folder, served at "/media/soe/…".
inline constexpr std::string_view kAnswerFolder = "soe/";

// Keeps an answer as the service does: the WAV under kAnswerFolder (for the answer detail to play
// back), then the evaluation (`recording`, `recording_seconds` and `created_at` are filled in),
// both on the disk when it returns. Answers the recording's address.
std::string keep_answer(ServerContext& context, std::span<const std::int16_t> samples,
                        KeptEvaluation evaluation);

// The path below the media folder of an address on this server ("/media/…", "media/…" or on the
// server's public origin); nullopt for an address elsewhere or one with a query.
std::optional<std::string> media_path_of(const ServerContext& context, std::string_view address);

// The evaluation whose kept answer `address` names; nullopt when the service made none there.
std::optional<KeptEvaluation> kept_evaluation_at(storage::Connection& db,
                                                 const ServerContext& context,
                                                 std::string_view address);

// True when two reference texts ask for the same characters with the same readings, however they
// are spaced or which characters carry an annotation that the table would give anyway.
bool same_reading(std::string_view reference, std::string_view other);

}  // namespace kestrix::server::api::speech
