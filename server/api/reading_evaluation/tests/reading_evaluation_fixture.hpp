// A running server with the reading-evaluation endpoints, a signed-in learner and recordings put
// on the media path as the cloud upload leaves them.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "api/reading_evaluation/reading_evaluation_routes.hpp"
#include "api/session_tokens.hpp"
#include "media/wav_file.hpp"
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

  // Answers the recording's address on the media path.
  std::string store(const std::string& name, const std::vector<std::int16_t>& samples,
                    int rate = 16000) {
    const auto file = server_.context().media_dir() / "cloud/kestrix-dev/kestrix" / name;
    std::filesystem::create_directories(file.parent_path());
    media::write_wav(file, samples, rate);
    return "/media/cloud/kestrix-dev/kestrix/" + name;
  }

  testing::TestServer server_{options()};
  std::int64_t user_id_ = 0;
  std::string token_;
};

}  // namespace kestrix::server
