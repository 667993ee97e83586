// A running server with the reading-evaluation endpoints, a signed-in learner and answers kept as
// the speech service keeps those it evaluated.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "api/reading_evaluation/reading_evaluation_routes.hpp"
#include "api/session_tokens.hpp"
#include "api/speech_service/kept_evaluations.hpp"
#include "speech/evaluator.hpp"
#include "tests/test_server.hpp"

namespace kestrix::server {

using nlohmann::json;

class ReadingEvaluationTest : public ::testing::Test {
 protected:
  ReadingEvaluationTest() {
    auto db = server_.context().db.lease();
    db->prepare("INSERT INTO users (mobile, password_hash) VALUES ('13800000000', 'x')").run();
    user_id_ = db->last_insert_id();
    token_ = api::issue_token(*db, user_id_, std::chrono::hours(1));
  }

  static testing::TestServerOptions options() {
    testing::TestServerOptions options;
    options.endpoints = api::register_reading_evaluation_routes;
    return options;
  }

  // Keeps the recording as the speech service keeps an answer it evaluated against `reference`
  // (free speech without one); answers its address.
  std::string keep(const std::vector<std::int16_t>& samples,
                   const std::optional<std::string>& reference = std::nullopt) {
    speech::EvaluationRequest request;
    request.free_speech = !reference;
    if (reference) request.reference = speech::parse_reference_text(*reference);
    request.samples = samples;
    api::speech::KeptEvaluation evaluation;
    evaluation.mode = reference ? "chapter" : "freedom";
    evaluation.ref_text = reference.value_or("");
    evaluation.result_json = speech::evaluate(request).dump();
    evaluation.token_hash = "test";
    return api::speech::keep_answer(server_.context(), samples, std::move(evaluation));
  }

  testing::TestServer server_{options()};
  std::int64_t user_id_ = 0;
  std::string token_;
};

}  // namespace kestrix::server
