/*
 * Checks that every learning endpoint listed answers 401 with no data when the caller has no token
 * and when the token has been revoked.
 */
#include <gtest/gtest.h>

#include "learning_test_support.hpp"

namespace kestrix::server::learning_testing {
namespace {

TEST(LearningRoutesTest, EveryEndpointNeedsALogin) {
  LearningServer learning;
  // A default `Learner` has id 0 and an empty token.
  Learner nobody;
  Learner stale = learning.add_learner("13800000001");
  {
    auto db = learning.db();
    // Revoking makes this freshly issued token stale before any request is made.
    api::revoke_token(*db, stale.token);
  }
  const std::vector<std::pair<std::string, std::string>> endpoints = {
      {"POST", "/test_paper/fallibleList"}, {"POST", "/test_paper/fallibleRemove"},
      {"POST", "/pc_train/directory"},      {"POST", "/pc_train/detail"},
      {"POST", "/pc_train/submitBatch"},    {"POST", "/pc_study/report"},
      {"GET", "/pc_study/summary"},         {"GET", "/pc_share/info"},
      {"GET", "/pc_share/inviteList"},      {"POST", "/feedback/submit"},
      {"GET", "/feedback/myList"},
  };
  // Bodies that would be accepted with a login, so that only the missing login can refuse them.
  const json body = {{"test_type", 1}, {"word_id", "1"}, {"date", "2024-01-01"},
                     {"seconds", 60},  {"type", "bug"},  {"content", "录音没有声音"}};
  for (const auto& [method, path] : endpoints) {
    for (const Learner& learner : {nobody, stale}) {
      json reply =
          method == "POST" ? learning.post(path, body, learner) : learning.get(path, {}, learner);
      EXPECT_EQ(reply["code"], 401) << method << " " << path;
      // A refused call must not leak any payload.
      EXPECT_FALSE(reply.contains("data")) << path;
    }
  }
}

}  // namespace
}  // namespace kestrix::server::learning_testing
