/*
 * Tests feedback submission and listing. `report` posts a filled-in bug report, with any per-test
 * changes merged over it, and `my_list` reads the caller's list. The tests cover trimming, storing
 * the log in `feedback_logs` apart from the list, support replies, field limits, the daily cap of
 * `kFeedbackPerDay` reports per account, and `character_count` counting code points rather than
 * bytes.
 */
#include <gtest/gtest.h>

#include "api/learning/feedback_routes.hpp"
#include "learning_test_support.hpp"

namespace kestrix::server::learning_testing {
namespace {

class FeedbackTest : public ::testing::Test {
 protected:
  json report(json changes = json::object()) {
    json body = {{"type", "bug"},
                 {"content", "  录音时没有声音，点了开始跟读也没反应  "},
                 {"contact", " 13800000001 "},
                 {"app_version", "1.2.0"},
                 {"platform", 2},
                 {"system_info", "Mozilla/5.0 (Macintosh) AppleWebKit/605.1.15"},
                 {"log", "2024-03-07 09:05:01 INFO [api] 请求 #1\n"}};
    // `update` replaces top-level keys, so each case changes one field and keeps the rest valid.
    body.update(changes);
    return learning_.post("/feedback/submit", body, learner_);
  }

  json my_list(const Learner& learner, std::map<std::string, std::string> query = {}) {
    json reply = learning_.get("/feedback/myList", query, learner);
    EXPECT_EQ(reply["code"], 1) << reply;
    return reply["data"]["list"];
  }

  LearningServer learning_;
  Learner learner_ = learning_.add_learner("13800000001");
};

TEST_F(FeedbackTest, AReportIsStoredWithItsLogAndListedNewestFirst) {
  json reply = report();
  ASSERT_EQ(reply["code"], 1) << reply;
  EXPECT_EQ(reply["msg"], "感谢您的反馈");
  const auto id = reply["data"]["id"].get<std::int64_t>();
  // The second report has an empty log. Being newer, it is `list[0]`.
  ASSERT_EQ(report({{"type", "suggest"}, {"content", "希望增加夜间模式"}, {"log", ""}})["code"], 1);

  json list = my_list(learner_);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]["type_text"], "功能建议");
  const json& first = list[1];
  EXPECT_EQ(first["id"], id);
  EXPECT_EQ(first["type_text"], "功能异常");
  EXPECT_EQ(first["status"], "processing");
  EXPECT_EQ(first["status_text"], "处理中");
  // Content and contact come back trimmed of the surrounding blanks.
  EXPECT_EQ(first["content"], "录音时没有声音，点了开始跟读也没反应");
  EXPECT_EQ(first["reply"], "");
  EXPECT_EQ(first["create_date"].get<std::string>().size(), 16u);
  // The log is stored but never returned in the list.
  EXPECT_FALSE(first.contains("log"));
  EXPECT_EQ(my_list(learner_, {{"limit", "1"}}).size(), 1u);
  EXPECT_TRUE(my_list(learning_.add_learner("13800000002")).empty());

  auto db = learning_.db();
  auto stored = db->prepare(
      "SELECT f.contact, f.platform, f.app_version, l.log FROM feedback f "
      "LEFT JOIN feedback_logs l ON l.feedback_id = f.id WHERE f.id = ?1");
  stored.bind_all(id);
  ASSERT_TRUE(stored.step());
  EXPECT_EQ(stored.text(0), "13800000001");
  // The platform was sent as the number 2 and reads back as text.
  EXPECT_EQ(stored.text(1), "2");
  EXPECT_EQ(stored.text(2), "1.2.0");
  EXPECT_EQ(stored.text(3), "2024-03-07 09:05:01 INFO [api] 请求 #1\n");

  // Support's answer shows up in the list.
  db->prepare("UPDATE feedback SET status = 'resolved', reply = '已修复' WHERE id = ?1")
      .bind_all(id)
      .run();
  json answered = my_list(learner_)[1];
  EXPECT_EQ(answered["status_text"], "已解决");
  EXPECT_EQ(answered["reply"], "已修复");
}

TEST_F(FeedbackTest, BadReportsAreRefusedAndNothingIsKept) {
  std::string longest;
  // 2000 copies of one CJK character are 2000 characters but 6000 bytes. They are accepted
  // together with a log of exactly 262144 bytes, so both limits are inclusive.
  for (int i = 0; i < 2000; ++i) longest += "字";
  ASSERT_EQ(report({{"content", longest}, {"log", std::string(262144, 'x')}})["code"], 1);

  struct Case {
    json changes;
    const char* msg;
  };
  const Case cases[] = {
      {{{"type", "praise"}}, "请选择问题类型"},
      {{{"type", nullptr}}, "请选择问题类型"},
      {{{"content", " \n\u3000 "}}, "请填写问题描述"},
      {{{"content", longest + "a"}}, "问题描述不能超过 2000 字"},
      {{{"contact", std::string(101, '1')}}, "联系方式不能超过 100 字"},
      {{{"log", std::string(262145, 'x')}}, "日志过大（最多 256 KB）"},
      {{{"system_info", std::string(1025, 'u')}}, "参数错误: system_info"},
      {{{"content", json::array({"a"})}}, "参数错误: content"},
  };
  for (const auto& test : cases) {
    json reply = report(test.changes);
    EXPECT_EQ(reply["code"], 0) << test.changes.dump().substr(0, 80);
    EXPECT_EQ(reply["msg"], test.msg) << test.changes.dump().substr(0, 80);
  }
  // Only the first report in this test was kept.
  EXPECT_EQ(my_list(learner_).size(), 1u);
  // A list limit of 51 is refused.
  EXPECT_EQ(learning_.get("/feedback/myList", {{"limit", "51"}}, learner_)["code"], 0);
}

TEST_F(FeedbackTest, ADayTakesAtMostTwentyReports) {
  // The cap is per account. Another learner can still submit with only a type and content.
  for (int i = 0; i < api::learning::kFeedbackPerDay; ++i) ASSERT_EQ(report()["code"], 1) << i;
  json refused = report();
  EXPECT_EQ(refused["code"], 0);
  EXPECT_EQ(refused["msg"], "今天的反馈已达 20 条，请明天再提交");
  EXPECT_EQ(learning_.post("/feedback/submit", {{"type", "other"}, {"content", "另一个账号"}},
                           learning_.add_learner("13800000002"))["code"],
            1);
}

TEST(CharacterCountTest, CountsCharactersNotBytes) {
  EXPECT_EQ(api::learning::character_count(""), 0u);
  EXPECT_EQ(api::learning::character_count("ab"), 2u);
  // The emoji takes four bytes but counts as one character.
  EXPECT_EQ(api::learning::character_count("反馈🙂"), 3u);
}

}  // namespace
}  // namespace kestrix::server::learning_testing
