// One learner's evaluation over a WebSocket, from the token check to the final result.
//
// Messages are JSON text with a `header` {namespace "SpeechEvaluator", name, status, statusText}
// and a `payload`; audio arrives as binary frames of 16 kHz 16-bit mono PCM. The client sends
// StartEvaluation, its audio and StopEvaluation; the service answers EvaluationStarted,
// EvaluationRealtimeResult while audio arrives, then EvaluationResult and EvaluationCompleted.
// Misuse is answered with EvaluationError and the connection is closed.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <span>
#include <string>

#include "http/websocket.hpp"
#include "server_context.hpp"

namespace kestrix::server::api::speech {

inline constexpr const char* kStatusOk = "00000";
inline constexpr const char* kStatusBadToken = "11004";
inline constexpr int kSampleRate = 16000;
inline constexpr int kLongestAnswerSeconds = 300;

struct EvaluationInput {
  bool free_speech = false;
  std::string ref_text;
  std::span<const std::int16_t> samples;
  int scale = 100;
};

// Turns a whole answer into the result payload (everything but `audioUrl`).
using Evaluator = std::function<nlohmann::json(const EvaluationInput&)>;

class SpeechService;

// Opens a session for an upgrade request on "/soe/{langType}/{mode}/v2/ws?Authorization=…". The
// service must outlive the server's connections.
std::shared_ptr<http::WebSocketListener> open_evaluation_session(
    SpeechService& service, const http::Request& request,
    std::shared_ptr<http::WebSocketPeer> peer);

// What every session shares: the server and the evaluator. Sessions run on the server's evaluation
// threads, so that they never hold up the network threads or other requests.
std::shared_ptr<SpeechService> make_speech_service(ServerContext& context, Evaluator evaluator);

}  // namespace kestrix::server::api::speech
