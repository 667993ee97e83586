/*
 * Tests the study-time helpers and the /pc_study report and summary endpoints. study_time_text and
 * continuous_days are checked directly. The fixture seeds past days by writing rows into
 * study_days. Reports then go through the LearningServer as a learner, and the tests check that
 * the summary adds both sources together.
 */
#include "api/learning/study_time.hpp"

#include <gtest/gtest.h>

#include "learning_test_support.hpp"

namespace kestrix::server::learning_testing {
namespace {

using api::add_days;
using api::Date;
using api::format_date;
using api::today_local;

// These cases show that the text floors to whole minutes, so 750 s gives 12分钟 and not 13. An exact
// hour drops the minutes part (3600 gives 1小时), and a negative count reads as 0分钟.
TEST(StudyTimeTextTest, WholeMinutesAndHours) {
  const std::pair<std::int64_t, const char*> cases[] = {
      {0, "0分钟"},     {59, "0分钟"},   {60, "1分钟"},        {12 * 60 + 30, "12分钟"},
      {3599, "59分钟"}, {3600, "1小时"}, {3900, "1小时5分钟"}, {25 * 3600 + 60, "25小时1分钟"},
      {-5, "0分钟"},
  };
  for (auto [seconds, text] : cases)
    EXPECT_EQ(api::learning::study_time_text(seconds), text) << seconds;
}

TEST(StudyTimeTextTest, ContinuousDaysEndTodayOrYesterday) {
  const Date today = today_local();
  // Builds the set of formatted dates that lie the given numbers of days before today, which is
  // the form continuous_days takes.
  auto days = [&](std::initializer_list<int> back) {
    std::set<std::string> out;
    for (int b : back) out.insert(format_date(add_days(today, -b)));
    return out;
  };
  // {0,1,2,4} counts 3 because the missing day three days back ends the run. {2,3} counts 0
  // because the run touches neither today nor yesterday.
  EXPECT_EQ(api::learning::continuous_days(days({0, 1, 2, 4}), today), 3);
  EXPECT_EQ(api::learning::continuous_days(days({1, 2}), today), 2);  // today not studied yet
  EXPECT_EQ(api::learning::continuous_days(days({2, 3}), today), 0);
  EXPECT_EQ(api::learning::continuous_days(days({}), today), 0);
}

class StudyTimeTest : public ::testing::Test {
 protected:
  // Writes straight into study_days, bypassing the report endpoint and its per-report limits, so
  // tests can place large totals or past days.
  void put_day(const Learner& learner, int days_back, std::int64_t seconds) {
    auto db = learning_.db();
    db->prepare("INSERT INTO study_days (user_id, date, seconds) VALUES (?1, ?2, ?3)")
        .bind_all(learner.id, format_date(add_days(today_local(), -days_back)), seconds)
        .run();
  }

  LearningServer learning_;
  // Members are initialised in declaration order, so learning_ is built before add_learner is
  // called on it. Swapping these two fields would call into an unbuilt server.
  Learner learner_ = learning_.add_learner("13800000001");
};

TEST_F(StudyTimeTest, ReportsAddUpToTheSummary) {
  put_day(learner_, 1, 3600);
  put_day(learner_, 2, 600);
  put_day(learner_, 9, 7200);  // outside the last seven days but in the totals
  // All three reports land on today: 60 + 3000 + 45 = 3105 s.
  for (int seconds : {60, 3000, 45}) {
    json reply = learning_.post("/pc_study/report", {{"seconds", seconds}}, learner_);
    ASSERT_EQ(reply["code"], 1) << reply;
  }
  // The endpoint accepts this second learner's report even though seconds is sent as the string
  // "600". It must not reach learner_'s summary.
  json other_reply = learning_.post("/pc_study/report", {{"seconds", "600"}},
                                    learning_.add_learner("13800000002"));
  ASSERT_EQ(other_reply["code"], 1) << other_reply;

  json summary = learning_.get("/pc_study/summary", {}, learner_);
  ASSERT_EQ(summary["code"], 1) << summary;
  const json& data = summary["data"];
  EXPECT_EQ(data["today_text"], "51分钟");      // 3105 s
  EXPECT_EQ(data["total_text"], "4小时1分钟");  // 14505 s
  // 14505 s is about 4.03 hours, and the summary gives 4.0.
  EXPECT_EQ(data["total_hours"], 4.0);
  // Rows exist for four distinct days: 0, 1, 2 and 9 days back.
  EXPECT_EQ(data["total_days"], 4);
  // The run is today, yesterday and two days back; the day nine back stands alone.
  EXPECT_EQ(data["continuous_days"], 3);
  ASSERT_EQ(data["recent"].size(), 7u);
  const Date today = today_local();
  // recent runs oldest first: entry i is i - 6 days from today, so entry 6 is today.
  for (int i = 0; i < 7; ++i) {
    const json& day = data["recent"][i];
    const Date date = add_days(today, i - 6);
    EXPECT_EQ(day["date"], format_date(date));
    EXPECT_EQ(day["week"], api::week_text(date));
    EXPECT_EQ(day["is_today"], i == 6);
  }
  EXPECT_EQ(data["recent"][6]["minutes"], 51);
  EXPECT_EQ(data["recent"][5]["text"], "1小时");
  // Entry 4 is two days back, whose 600 s make 10 minutes.
  EXPECT_EQ(data["recent"][4]["minutes"], 10);
  // Entry 0 is six days back, which has no row and still appears with zero.
  EXPECT_EQ(data["recent"][0]["minutes"], 0);
  EXPECT_EQ(data["recent"][0]["text"], "0分钟");
}

TEST_F(StudyTimeTest, ANewLearnerHasNothing) {
  json data = learning_.get("/pc_study/summary", {}, learner_)["data"];
  EXPECT_EQ(data["today_text"], "0分钟");
  EXPECT_EQ(data["total_hours"], 0.0);
  EXPECT_EQ(data["total_days"], 0);
  EXPECT_EQ(data["continuous_days"], 0);
  EXPECT_EQ(data["recent"].size(), 7u);
}

TEST_F(StudyTimeTest, ImplausibleReportsAreRefusedAndAddNothing) {
  struct Case {
    json body;
    const char* msg;
  };
  // 9 and 3601 lie just outside the range the message names. A fractional or non-numeric value
  // gets a parameter error instead, and a missing key gets its own message.
  const Case cases[] = {
      {{{"seconds", 9}}, "学习时长无效（每次 10 到 3600 秒）"},
      {{{"seconds", 3601}}, "学习时长无效（每次 10 到 3600 秒）"},
      {{{"seconds", -60}}, "学习时长无效（每次 10 到 3600 秒）"},
      {{{"seconds", 12.5}}, "参数错误: seconds"},
      {{{"seconds", "ten"}}, "参数错误: seconds"},
      {json::object(), "请提供学习时长"},
  };
  for (const auto& test : cases) {
    json reply = learning_.post("/pc_study/report", test.body, learner_);
    EXPECT_EQ(reply["code"], 0) << test.body;
    EXPECT_EQ(reply["msg"], test.msg) << test.body;
  }
  // today_text still reading 0分钟 shows that none of the refused reports was stored.
  EXPECT_EQ(learning_.get("/pc_study/summary", {}, learner_)["data"]["today_text"], "0分钟");
}

TEST_F(StudyTimeTest, ADayNeverHoldsMoreThanItsLength) {
  // 86300 s are already recorded for today, so adding 3600 would reach 89900.
  put_day(learner_, 0, 86400 - 100);
  json reply = learning_.post("/pc_study/report", {{"seconds", 3600}}, learner_);
  ASSERT_EQ(reply["code"], 1);
  // The report still succeeds, but today's total stops at 86400, the seconds in one day.
  EXPECT_EQ(reply["data"]["today_seconds"], 86400);
}

}  // namespace
}  // namespace kestrix::server::learning_testing
