// A running server with the content area and a signed-in learner.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "api/content/content_routes.hpp"
#include "api/session_tokens.hpp"
#include "tests/test_server.hpp"

namespace kestrix::server::content_testing {

using nlohmann::json;

class ContentServerTest : public ::testing::Test {
 protected:
  static testing::TestServerOptions options() {
    testing::TestServerOptions options;
    options.endpoints = [](api::ApiRoutes& api) { api::register_content_routes(api); };
    return options;
  }

  std::int64_t add_learner(const std::string& mobile) {
    auto db = server_.context().db.lease();
    db->prepare("INSERT INTO users (mobile, password_hash) VALUES (?1, 'x')")
        .bind_all(mobile)
        .run();
    return db->last_insert_id();
  }

  std::string token_for(std::int64_t user_id) {
    auto db = server_.context().db.lease();
    return api::issue_token(*db, user_id, std::chrono::hours(1));
  }

  // POST with the learner's token; fails the test unless the envelope's code is 1.
  json ok(const std::string& path, const json& body = json::object()) {
    json reply = server_.post(path, body, token_);
    EXPECT_EQ(reply["code"], 1) << path << " " << body << " → " << reply;
    return reply.contains("data") ? reply["data"] : json();
  }

  // POST with the learner's token; answers the refusal text and expects code 0.
  std::string refused(const std::string& path, const json& body) {
    json reply = server_.post(path, body, token_);
    EXPECT_EQ(reply["code"], 0) << path << " " << body << " → " << reply;
    EXPECT_FALSE(reply.contains("data")) << reply;
    return reply.value("msg", "");
  }

  testing::TestServer server_{options()};
  std::int64_t learner_ = add_learner("13800000001");
  std::string token_ = token_for(learner_);
};

}  // namespace kestrix::server::content_testing
