/*
 * Tests the record views of the records endpoints: the score sheet, the per-item answer detail,
 * the learner's paged record list with its score chart, and the best-result ranking. Each test
 * gets a fresh TestServer with one small paper and two learners. Data is put in either by
 * submitting items through the exam's submit path or by writing record rows directly with chosen
 * times and scores. Replies are compared as JSON, so field names, values and the order of list
 * entries are all checked.
 */
#include <gtest/gtest.h>

#include <ctime>

#include "records_fixture.hpp"

namespace kestrix::server {
namespace {

using namespace records_testing;

// Formats epoch seconds as this process's local time, so expected time texts match only while the
// server formats times in the same zone; 32 bytes fit the longest format used here, 16 characters.
std::string local_text(std::int64_t epoch, const char* format) {
  const std::time_t time = epoch;
  std::tm local{};
  localtime_r(&time, &local);
  char buffer[32];
  std::strftime(buffer, sizeof buffer, format, &local);
  return buffer;
}

// Learner me_ has a nickname and avatar while other_ has only a mobile number, which the ranking
// test relies on for its masked-name case.
class RecordViewsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Paper id 7 and its title are used by every test; the title reappears as paper_title in the
    // record list.
    add_paper(server_, 7, "模拟试卷一");
    me_ = add_learner(server_, "13800000001", "小明", "avatars/me.png");
    other_ = add_learner(server_, "13800000002");
  }

  // Built before SetUp runs, since members are constructed with the fixture, so SetUp can already
  // write to its database.
  testing::TestServer server_{records_options()};
  Learner me_, other_;
};

TEST_F(RecordViewsTest, ScoreSheetOfAFinishedExam) {
  // Levels 3 and 2 on two characters leave 9.85 of 10, so together they cost 0.15.
  submit(server_, me_.token, {7, 1, reading_payload({"八", "波", "坡", "摸"}, {1, 1, 3, 2})});
  submit(server_, me_.token, {7, 2, right_answer(2)});
  // One unread character, level 0, costs 0.1 of the reading item's 30.
  submit(server_, me_.token, {7, 3, reading_payload({"春天来花开了"}, {1, 1, 1, 1, 1, 0})});
  // Usage time 180 and complete 1 close the exam; the record id from this last reply identifies
  // the whole attempt.
  const auto record_id =
      submit(server_, me_.token, {7, 4, right_answer(4), 180, 1})["data"]["record_id"];

  json reply = server_.post("/challenge/transcript", {{"record_id", record_id}}, me_.token);
  ASSERT_EQ(reply["code"], 1) << reply;
  EXPECT_EQ(reply["data"]["monosyllable_score"], 9.85);
  EXPECT_EQ(reply["data"]["polysyllabic_score"], 20);
  EXPECT_EQ(reply["data"]["reading_score"], 29.9);
  EXPECT_EQ(reply["data"]["proposition_score"], 40);
  EXPECT_EQ(reply["data"]["total_score"], 99.8);  // 99.75 rounds up
  EXPECT_EQ(reply["data"]["testing_level"]["title"], "一级甲等");
  EXPECT_EQ(reply["data"]["complete"], 1);
}

// Only the 20-point item is present, yet the sheet still answers, with complete 0, zero for the
// missing items and the lowest level title.
TEST_F(RecordViewsTest, ScoreSheetOfAnUnfinishedExamSumsWhatIsThere) {
  const auto record_id = submit(server_, me_.token, {7, 2, right_answer(2)})["data"]["record_id"];
  json reply = server_.post("/challenge/transcript", {{"record_id", record_id}}, me_.token);
  EXPECT_EQ(reply["data"]["complete"], 0);
  EXPECT_EQ(reply["data"]["monosyllable_score"], 0);
  EXPECT_EQ(reply["data"]["total_score"], 20);
  EXPECT_EQ(reply["data"]["testing_level"]["title"], "不入级");
}

// Another learner's record gets exactly the same reply as an id that does not exist, so a caller
// cannot tell whether the record is someone else's.
TEST_F(RecordViewsTest, RecordsAreShownOnlyToTheirLearner) {
  const auto record_id = submit_whole_exam(server_, me_.token, 7)["data"]["record_id"];
  struct Case {
    const char* path;
    const char* key;
  };
  // Both endpoints share these checks but read the id under different keys, and the parameter
  // error names the endpoint's own key.
  for (const Case& c :
       {Case{"/challenge/transcript", "record_id"}, Case{"/test_paper/recordDetail", "id"}}) {
    EXPECT_EQ(server_.post(c.path, {{c.key, record_id}}, other_.token),
              (json{{"code", 0}, {"msg", "考试记录不存在"}}))
        << c.path;
    EXPECT_EQ(server_.post(c.path, {{c.key, 987654}}, me_.token)["msg"], "考试记录不存在")
        << c.path;
    EXPECT_EQ(server_.post(c.path, json::object(), me_.token)["msg"], "请提供考试记录") << c.path;
    EXPECT_EQ(server_.post(c.path, {{c.key, "abc"}}, me_.token)["msg"],
              std::string("参数错误: ") + c.key)
        << c.path;
    // Without a token the reply is 401, ahead of any record lookup.
    EXPECT_EQ(server_.post(c.path, {{c.key, record_id}})["code"], 401) << c.path;
  }
}

TEST_F(RecordViewsTest, AnswerDetailMarksEveryCharacterAndFallsBackToThePaper) {
  submit(server_, me_.token, {7, 1, reading_payload({"八", "波", "坡", "摸"}, {1, 2, 3, 0})});
  submit(server_, me_.token, {7, 3, reading_payload({"春天来花开了"}, {1, 1, 1, 1, 3, 1})});
  json closing = submit(server_, me_.token,
                        {7, 4, topic_payload("我说话的题目是我的家乡", 180), 180, 1, long_talk()});
  const auto record_id = closing["data"]["record_id"];

  // A test_type of "0" asks for all four items in one details object.
  json reply =
      server_.post("/test_paper/recordDetail", {{"id", record_id}, {"test_type", "0"}}, me_.token);
  ASSERT_EQ(reply["code"], 1) << reply;
  const json& details = reply["data"]["details"];

  const json& single = details["monosyllable"];
  EXPECT_EQ(single["full_marks"], 10);
  // Levels 2, 3 and unread on three characters cost 0.25 together, and all three count as errors.
  EXPECT_EQ(single["total_score"], 9.75);
  EXPECT_EQ(single["error_number"], 3);
  ASSERT_EQ(single["words"].size(), 4u);
  EXPECT_EQ(single["words"][1][0],
            (json{{"text", "波"}, {"pinyin", "py"}, {"confidence_level", 2}}));
  EXPECT_EQ(single["words"][2][0]["confidence_level"], 3);
  EXPECT_FALSE(single["words"][3][0].contains("confidence_level"));  // not read

  // Not answered: the paper's words, nothing scored.
  const json& multi = details["polysyllabic"];
  EXPECT_EQ(multi["full_marks"], 20);
  EXPECT_EQ(multi["total_score"], 0);
  // With no polysyllabic submission the item falls back to the paper's own words, without
  // confidence levels.
  EXPECT_EQ(multi["words"], words_of({"学习", "工作"}));

  const json& reading = details["reading"];
  EXPECT_EQ(reading["full_marks"], 30);
  EXPECT_EQ(reading["total_score"], 29.9);
  EXPECT_EQ(reading["error_number"], 1);
  // The result was sent as one unpunctuated word, yet its marks land on the paper's two
  // paragraphs: the fifth marked character is the second of the second paragraph, and the paper's
  // punctuation is kept.
  EXPECT_EQ(reading["words"][1][1],
            (json{{"text", "开"}, {"pinyin", "py"}, {"confidence_level", 3}}));
  EXPECT_EQ(reading["words"][1][3]["text"], "。");

  const json& topic = details["proposition"];
  EXPECT_EQ(topic["full_marks"], 40);
  // The proposition item's id is the details id returned by the submission that carried it.
  EXPECT_EQ(topic["id"], closing["data"]["record_details_id"]);
  EXPECT_EQ(topic["paper_result"], long_talk());
  EXPECT_EQ(topic["ai_status"], 0);
  // The evaluation recognised 11 characters (5.5 s of talk): under 30 seconds scores nothing,
  // however long the transcript the client sent.
  EXPECT_EQ(topic["total_score"], 0);
}

TEST_F(RecordViewsTest, RecordListIsNewestFirstPagedAndCharted) {
  // Times are relative to now so that the 7-day chart window takes the 1- and 3-day-old records
  // and leaves out the 10-day-old one.
  const std::int64_t now = std::time(nullptr);
  const std::int64_t day = 24 * 3600;
  const auto oldest =
      add_record(server_, me_.id, 7, 71.5, "三级甲等", now - 10 * day - 600, now - 10 * day);
  const auto middle =
      add_record(server_, me_.id, 7, 88, "二级甲等", now - 3 * day - 600, now - 3 * day);
  const auto newest = add_record(server_, me_.id, 7, 80.5, "二级乙等", now - day - 600, now - day);
  // Completed time 0 and complete 0 mark an unfinished exam, which the list and chart leave out,
  // as they leave out other_'s record.
  add_record(server_, me_.id, 7, 99, "一级甲等", now - 60, 0, 0);  // unfinished: not listed
  add_record(server_, other_.id, 7, 90, "一级乙等", now - 60, now - 30);

  json page =
      server_.post("/test_paper/recordList",
                   {{"page", 1}, {"limit", 15}, {"fast", ""}, {"statistical_chart", 0}}, me_.token);
  ASSERT_EQ(page["code"], 1) << page;
  EXPECT_EQ(page["data"]["test_total"], 3);
  EXPECT_FALSE(page["data"].contains("chart"));
  const json& lists = page["data"]["lists"];
  ASSERT_EQ(lists.size(), 3u);
  EXPECT_EQ(lists[0]["id"], newest);
  EXPECT_EQ(lists[1]["id"], middle);
  EXPECT_EQ(lists[2]["id"], oldest);
  EXPECT_EQ(lists[0], (json{{"id", newest},
                            {"record_id", newest},
                            {"total_score", 80.5},
                            {"testing_level", "二级乙等"},
                            {"create_time_text", local_text(now - day - 600, "%Y-%m-%d %H:%M")},
                            {"result_time_text", local_text(now - day, "%Y-%m-%d %H:%M")},
                            {"fast", 2},
                            {"fast_text", "模拟考试"},
                            {"paper_title", "模拟试卷一"}}));

  // Page 2 of size 2 holds only the oldest record, and test_total still counts all three, not the
  // page.
  json second = server_.post("/test_paper/recordList", {{"page", 2}, {"limit", 2}}, me_.token);
  ASSERT_EQ(second["data"]["lists"].size(), 1u);
  EXPECT_EQ(second["data"]["lists"][0]["id"], oldest);
  EXPECT_EQ(second["data"]["test_total"], 3);

  // The chart covers the last 7 days from local midnight, oldest first, with the best so far.
  json week = server_.post("/test_paper/recordList",
                           {{"page", 1},
                            {"limit", 30},
                            {"fast", ""},
                            {"statistical_chart", 1},
                            {"desktop", true},
                            {"days", 7}},
                           me_.token);
  const json& chart = week["data"]["chart"];
  EXPECT_EQ(chart["days"], 7);
  // Chart dates come from each record's completion time, not its creation time.
  EXPECT_EQ(chart["dates"],
            (json{local_text(now - 3 * day, "%m-%d %H:%M"), local_text(now - day, "%m-%d %H:%M")}));
  EXPECT_EQ(chart["everyday"], (json{88, 80.5}));
  // best is the running maximum, so 80.5 after 88 still shows 88.
  EXPECT_EQ(chart["best"], (json{88, 88}));
  EXPECT_EQ(chart["start_date"], local_text(now - 6 * day, "%Y-%m-%d"));

  json month =
      server_.post("/test_paper/recordList", {{"statistical_chart", 1}, {"days", 30}}, me_.token);
  EXPECT_EQ(month["data"]["chart"]["everyday"], (json{71.5, 88, 80.5}));
  EXPECT_EQ(month["data"]["chart"]["best"], (json{71.5, 88, 88}));

  // Only 7, 15, 30 or 90 days are accepted.
  EXPECT_EQ(server_.post("/test_paper/recordList", {{"statistical_chart", 1}, {"days", 5}},
                         me_.token)["msg"],
            "统计天数只能是 7、15、30 或 90");
  EXPECT_EQ(server_.post("/test_paper/recordList", {{"page", "x"}}, me_.token)["msg"],
            "参数错误: page");
  EXPECT_EQ(server_.post("/test_paper/recordList", {{"page", 1}})["code"], 401);
}

TEST_F(RecordViewsTest, RankingTakesEachLearnersBestResultAndEarlierWinsTies) {
  const Learner third = add_learner(server_, "13800000003", "小红");
  const Learner unfinished = add_learner(server_, "13800000004", "小刚");
  // Times are small absolute seconds, since the ranking does not depend on now.
  add_record(server_, me_.id, 7, 80, "二级乙等", 100, 110);
  const auto my_best = add_record(server_, me_.id, 7, 95, "一级乙等", 200, 210);
  // other_ reaches 95 at time 150, before me_ does at 210, so other_ ranks first on the tie; the
  // later repeat of 95 does not replace that earlier record.
  const auto their_best = add_record(server_, other_.id, 7, 95, "一级乙等", 140, 150);
  add_record(server_, other_.id, 7, 95, "一级乙等", 300, 310);  // the same score again, later
  add_record(server_, third.id, 7, 60, "三级乙等", 100, 120);
  // An unfinished record is left out, so only three learners are ranked.
  add_record(server_, unfinished.id, 7, 99, "", 100, 0, 0);

  json reply = server_.post("/challenge/paperRecords",
                            {{"page", 1}, {"limit", 50}, {"desktop", true}}, me_.token);
  ASSERT_EQ(reply["code"], 1) << reply;
  EXPECT_EQ(reply["data"]["total"], 3);
  const json& items = reply["data"]["items"];
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0]["user_id"], other_.id);
  EXPECT_EQ(items[0]["id"], their_best);
  // The masked name keeps the first three and last four digits of the mobile number.
  EXPECT_EQ(items[0]["user_nickname"], "138****0002");  // no nickname: the number, masked
  EXPECT_EQ(items[1], (json{{"rank", 2},
                            {"id", my_best},
                            {"user_id", me_.id},
                            {"user_nickname", "小明"},
                            {"user_avatar", "avatars/me.png"},
                            {"total_score", 95},
                            {"score", 95},
                            {"testing_level", "一级乙等"}}));
  EXPECT_EQ(items[2]["user_id"], third.id);

  json second = server_.post("/challenge/paperRecords", {{"page", 2}, {"limit", 2}}, me_.token);
  ASSERT_EQ(second["data"]["items"].size(), 1u);
  // Rank counts across pages: the only entry on page 2 of size 2 is rank 3, not 1.
  EXPECT_EQ(second["data"]["items"][0]["rank"], 3);
  EXPECT_EQ(second["data"]["total"], 3);
  EXPECT_EQ(server_.post("/challenge/paperRecords", {{"limit", "many"}}, me_.token)["msg"],
            "参数错误: limit");
  EXPECT_EQ(server_.post("/challenge/paperRecords", {{"page", 1}})["code"], 401);
}

TEST_F(RecordViewsTest, PagesBeyondAnyListAreRefusedInsteadOfOverflowingTheOffset) {
  add_record(server_, me_.id, 7, 80, "二级乙等", 100, 110);
  struct Case {
    json fields;
    std::string msg;
  };
  // Each case would otherwise yield a huge offset: a maximal page, a huge page sent as a string,
  // or a maximal limit; page 0 is refused too. Limits are bounded to 1 through 100.
  const Case cases[] = {
      {{{"page", 9223372036854775807LL}, {"limit", 100}}, "参数错误: page"},
      {{{"page", "4611686018427387904"}}, "参数错误: page"},
      {{{"page", 1}, {"limit", 9223372036854775807LL}}, "参数错误: limit（1 到 100）"},
      {{{"page", 0}}, "参数错误: page"},
  };
  // The record list and the ranking apply the same paging checks and the same messages.
  for (const char* path : {"/test_paper/recordList", "/challenge/paperRecords"}) {
    for (const auto& c : cases) {
      json reply = server_.post(path, c.fields, me_.token);
      EXPECT_EQ(reply["code"], 0) << path << " " << c.fields << " " << reply;
      EXPECT_EQ(reply["msg"], c.msg) << path << " " << c.fields;
    }
  }
}

}  // namespace
}  // namespace kestrix::server
