// A real server with the learning area and learners signed in through real tokens.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "api/learning/learning_routes.hpp"
#include "api/session_tokens.hpp"
#include "tests/test_server.hpp"

namespace kestrix::server::learning_testing {

using nlohmann::json;

// Holds a user row id and the bearer token sent with each request. The default value stands for a
// caller who is not signed in.
struct Learner {
  std::int64_t id = 0;
  std::string token;
};

class LearningServer {
 public:
  // `options()` registers only the learning routes on the test server.
  LearningServer() : server_(options()) {}

  testing::TestServer& server() { return server_; }
  // Each call leases its own connection. Tests hold the lease in a short scope.
  storage::Database::Lease db() { return server_.context().db.lease(); }

  // Inserts a user with a placeholder password hash. It then reads the id from `last_insert_id` on
  // that same connection and issues a one-hour token for it.
  Learner add_learner(const std::string& mobile, const std::string& nickname = "") {
    auto db = server_.context().db.lease();
    db->prepare("INSERT INTO users (mobile, password_hash, nickname) VALUES (?1, 'x', ?2)")
        .bind_all(mobile, nickname)
        .run();
    Learner learner;
    learner.id = db->last_insert_id();
    learner.token = api::issue_token(*db, learner.id, std::chrono::hours(1));
    return learner;
  }

  // Requests carry the learner's token. An empty token sends none the server accepts.
  json post(const std::string& path, const json& body, const Learner& learner) {
    return server_.post(path, body, learner.token);
  }
  json get(const std::string& path, const std::map<std::string, std::string>& query,
           const Learner& learner) {
    return server_.get(path, query, learner.token);
  }

 private:
  static testing::TestServerOptions options() {
    testing::TestServerOptions options;
    options.endpoints = [](api::ApiRoutes& api) { api::register_learning_routes(api); };
    return options;
  }

  testing::TestServer server_;
};

// A character result as an evaluation reports it.
inline json character(const std::string& text, int level, const std::string& pinyin = "") {
  // Level 1 carries no particulars. Other levels get consonant "zh" and tone 3, with
  // `consonant_value` 0 for level 3 and 60 otherwise.
  json c = {{"text", text}, {"pinyin", pinyin}, {"confidence_level", level}};
  if (level != 1)
    c["particulars"] = {{"consonant", "zh"}, {"consonant_value", level == 3 ? 0 : 60}, {"tone", 3}};
  return c;
}

}  // namespace kestrix::server::learning_testing
