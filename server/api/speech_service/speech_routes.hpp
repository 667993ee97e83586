// The speech-evaluation service's stand-in: the token request and the evaluation socket.
#pragma once

#include "api/api_routes.hpp"
#include "api/speech_service/evaluation_session.hpp"

namespace kestrix::server::api {

// POST /auth/v2/createToken/{appId} and the WebSocket at /soe/…; `evaluator` scores the answers.
void register_speech_routes(ApiRoutes& api, speech::Evaluator evaluator);

}  // namespace kestrix::server::api
