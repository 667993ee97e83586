// The service's evaluator: the answer measured against a model reading of the reference text.
#pragma once

#include "api/speech_service/evaluation_session.hpp"

namespace kestrix::server::api::speech {

Evaluator signal_evaluator();

}  // namespace kestrix::server::api::speech
