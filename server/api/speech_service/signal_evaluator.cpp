/*
 * Adapts the speech evaluator to the service's Evaluator by copying the session's input into a
 * request. A reference is parsed only for reading mode, so free speech is scored without one.
 */
#include "api/speech_service/signal_evaluator.hpp"

#include "speech/evaluator.hpp"

namespace kestrix::server::api::speech {

Evaluator signal_evaluator() {
  return [](const EvaluationInput& input) {
    namespace evaluator = ::kestrix::server::speech;
    evaluator::EvaluationRequest request;
    request.free_speech = input.free_speech;
    if (!input.free_speech) request.reference = evaluator::parse_reference_text(input.ref_text);
    request.samples = input.samples;
    request.scale = input.scale;
    return evaluator::evaluate(request);
  };
}

}  // namespace kestrix::server::api::speech
