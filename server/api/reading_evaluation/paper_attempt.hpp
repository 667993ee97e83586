// A special-practice attempt: the learner's recording of a whole paper, scored by the evaluator
// and kept with its result. POST /special/submit.
#pragma once

#include "api/api_call.hpp"

namespace kestrix::server::api::reading_evaluation {

ApiReply submit_special_attempt(ApiCall& call);

}  // namespace kestrix::server::api::reading_evaluation
