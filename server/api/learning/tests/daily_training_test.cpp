/*
 * Exercises the daily training endpoints `/pc_train/detail`, `/pc_train/directory` and
 * `/pc_train/submitBatch` on a real server. Papers are inserted straight into the papers table,
 * and mistakes are filed through `record_mistakes`. The tests cover how a day's set is drawn, with
 * mistakes ahead of paper items and single characters ahead of words, and that a set stays frozen
 * once made. They also cover how the directory reports progress and weak points, that a score
 * batch is refused whole when any entry is bad, which dates may be asked for, and that an empty
 * day is made later once material exists.
 */
#include <gtest/gtest.h>

#include "api/learning/error_book.hpp"
#include "api/local_time.hpp"
#include "learning_test_support.hpp"

namespace kestrix::server::learning_testing {
namespace {

using api::add_days;
using api::format_date;
using api::today_local;

// The i-th CJK ideograph, so that papers can hold many distinct characters.
std::string ideograph(int i) {
  // Offsets `i` from U+4E00 and encodes the result as three-byte UTF-8. The 0xE0 byte carries the
  // top four bits, and each 0x80 byte carries six more. For i = 0 the code 0x4E00 gives 0xE4,
  // 0xB8, 0x80. The three-byte form holds only while the code stays below 0x10000, which the
  // offsets used here keep.
  const unsigned code = 0x4E00 + static_cast<unsigned>(i);
  std::string out;
  out += static_cast<char>(0xE0 | (code >> 12));
  out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
  out += static_cast<char>(0x80 | (code & 0x3F));
  return out;
}

// Paper items cycle through these four readings. The directory test scores such items zero and
// expects a "retroflex" weak group from them.
const char* const kSyllables[] = {"zhī", "shì", "lán", "hǎo"};

// The reading is `kSyllables[i % 4]`, so i = 101 gives "shì". `i` must not be negative.
json paper_character(int i) { return {{"text", ideograph(i)}, {"pinyin", kSyllables[i % 4]}}; }

class DailyTrainingTest : public ::testing::Test {
 protected:
  // An exam paper with `characters` single-syllable and `words` two-syllable items.
  void add_paper(int id, int characters, int words, int first = 100) {
    // A single-syllable item is a one-element array and a word is a two-element array, both nested
    // under "words" as the details JSON is read.
    json mono = json::array(), poly = json::array();
    for (int i = 0; i < characters; ++i) mono.push_back(json::array({paper_character(first + i)}));
    // Word characters start 1000 above `first`, two per word, so they never collide with the
    // single characters while `characters` stays below 1000. With first = 100 and i = 0, the word
    // is ideographs 1100 and 1101.
    for (int i = 0; i < words; ++i) {
      poly.push_back(json::array(
          {paper_character(first + 1000 + 2 * i), paper_character(first + 1001 + 2 * i)}));
    }
    json details = {{"monosyllable", {{"words", mono}}}, {"polysyllabic", {{"words", poly}}}};
    auto db = learning_.db();
    // The paper row is written directly with its details serialized as JSON text. Daily sets are
    // drawn from these rows.
    db->prepare("INSERT INTO papers (id, title, fast, details) VALUES (?1, ?2, 2, ?3)")
        .bind_all(id, "模拟卷" + std::to_string(id), details.dump())
        .run();
  }

  void add_mistakes(const Learner& learner, int test_type, const json& words) {
    auto db = learning_.db();
    // Files mistakes through the same call the exam path uses, with an empty audio address.
    api::record_mistakes(*db, learner.id, test_type, words, "模拟卷", "");
  }

  json detail(const Learner& learner, const std::string& date) {
    // A refused reply fails the test without aborting it. Its "data" is then returned as null.
    json reply = learning_.post("/pc_train/detail", {{"date", date}}, learner);
    EXPECT_EQ(reply["code"], 1) << reply;
    return reply["data"];
  }

  static std::vector<std::string> texts(const json& items) {
    std::vector<std::string> out;
    // Keeps the item order, so comparing two results compares the order in which the set was
    // drawn.
    for (const auto& item : items) out.push_back(item["text"]);
    return out;
  }

  // Members initialise in declaration order. `learning_` must stay first because `learner_` is
  // created through it.
  LearningServer learning_;
  Learner learner_ = learning_.add_learner("13800000001");
  const std::string today_ = format_date(today_local());
};

// The paper offers 120 items but a day holds 100. Indices 0–49 are characters and 50–99 are words,
// and each half is led by the learner's mistakes of that kind.
TEST_F(DailyTrainingTest, ADaysSetTakesMistakesFirstAndStaysAsMade) {
  add_paper(1, 60, 60);
  // Type 1 mistakes are single characters and type 2 mistakes are words.
  add_mistakes(learner_, 1, json::array({character("是", 3, "shì"), character("知", 2, "zhī")}));
  add_mistakes(learner_, 2,
               json::array({json::array({character("桌", 1, "zhuō"), character("子", 3, "zi")})}));

  json day = detail(learner_, today_);
  EXPECT_EQ(day["date"], today_);
  EXPECT_EQ(day["date_text"], "今日");
  EXPECT_EQ(day["total"], 100);
  EXPECT_EQ(day["done"], 0);
  const json& items = day["items"];
  ASSERT_EQ(items.size(), 100u);
  EXPECT_EQ(items[0]["text"], "是");
  EXPECT_EQ(items[0]["source"], "error");
  EXPECT_EQ(items[1]["text"], "知");
  EXPECT_EQ(items[2]["source"], "paper");
  EXPECT_EQ(items[49]["kind"], "字");
  EXPECT_EQ(items[50]["kind"], "词");
  EXPECT_EQ(items[50]["text"], "桌子");
  EXPECT_EQ(items[50]["source"], "error");
  EXPECT_EQ(items[50]["pinyin"], "zhuō zi");
  // A word item joins its characters' readings with a space and also lists each character with its
  // own reading.
  EXPECT_EQ(
      items[50]["chars"],
      (json::array({{{"text", "桌"}, {"pinyin", "zhuō"}}, {{"text", "子"}, {"pinyin", "zi"}}})));
  EXPECT_EQ(items[51]["chars"].size(), 2u);
  // A fresh item has no audio, is not done and has a null score.
  EXPECT_EQ(items[3]["standard_audio"], "");
  EXPECT_EQ(items[3]["done"], false);
  EXPECT_TRUE(items[3]["score"].is_null());
  EXPECT_TRUE(day["weakness"].contains("groups"));

  // Later mistakes and papers do not change a set once made.
  add_mistakes(learner_, 1, json::array({character("新", 3)}));
  add_paper(2, 60, 60, 5000);
  EXPECT_EQ(texts(detail(learner_, today_)["items"]), texts(items));

  // Another day, or another learner, draws the papers in another order.
  json yesterday = detail(learner_, format_date(add_days(today_local(), -1)));
  EXPECT_EQ(yesterday["items"].size(), 100u);
  EXPECT_NE(texts(yesterday["items"]), texts(items));
  EXPECT_EQ(yesterday["items"][0]["text"], "新");  // never trained yet, so it comes first
  Learner other = learning_.add_learner("13800000002");
  json theirs = detail(other, today_)["items"];
  // The other learner has no mistakes, so their set opens with a paper item.
  EXPECT_EQ(theirs[0]["source"], "paper");
  EXPECT_NE(texts(theirs), texts(items));
}

TEST_F(DailyTrainingTest, TheDirectoryShowsTheLastDaysWithTheirProgress) {
  // 30 characters and 10 words give every day a total of 40.
  add_paper(1, 30, 10);
  // The directory lists today first and then goes back one day per entry, so entry 29 is 29 days
  // ago.
  json reply = learning_.post("/pc_train/directory", {{"days", 30}}, learner_);
  ASSERT_EQ(reply["code"], 1) << reply;
  const json& data = reply["data"];
  EXPECT_EQ(data["today"], today_);
  ASSERT_EQ(data["days"].size(), 30u);
  const json& first = data["days"][0];
  EXPECT_EQ(first["date"], today_);
  EXPECT_EQ(first["week"], api::week_text(today_local()));
  EXPECT_EQ(first["is_today"], true);
  EXPECT_EQ(first["total"], 40);
  EXPECT_EQ(first["done"], 0);
  EXPECT_EQ(first["finished"], false);
  EXPECT_EQ(data["days"][29]["date"], format_date(add_days(today_local(), -29)));
  EXPECT_EQ(data["days"][29]["is_today"], false);
  EXPECT_EQ(data["days"][29]["total"], 40);  // not made yet: the size it would have
  // Nothing has been scored yet, so the weakness summary is the no-data message.
  EXPECT_EQ(data["weakness"]["summary"],
            "还没有练习数据，完成每日训练或测试后，这里会分析你的弱项");

  // Today's set was made by the directory: its items can be scored straight away.
  json items = detail(learner_, today_)["items"];
  json scores = json::array();
  // Scores the first 10 items zero. Their readings come from `kSyllables`.
  for (int i = 0; i < 10; ++i) scores.push_back({{"item_id", items[i]["id"]}, {"score", 0}});
  json submitted =
      learning_.post("/pc_train/submitBatch", {{"date", today_}, {"items", scores}}, learner_);
  ASSERT_EQ(submitted["code"], 1) << submitted;
  EXPECT_EQ(submitted["data"], (json{{"done", 10}, {"total", 40}}));

  // "days" is accepted as text as well as a number.
  json after = learning_.post("/pc_train/directory", {{"days", "7"}}, learner_)["data"];
  ASSERT_EQ(after["days"].size(), 7u);
  EXPECT_EQ(after["days"][0]["done"], 10);
  // The percent follows done over total: 10 of 40 gives 25.
  EXPECT_EQ(after["days"][0]["percent"], 25);
  // Zero scores on zhī / shì / lán / hǎo items show up as weak points.
  bool retroflex_weak = false;
  for (const auto& group : after["weakness"]["groups"]) {
    // A group counts as weak here only when its weak list is non-empty and its worst score is 0.
    if (group["key"] == "retroflex") retroflex_weak = !group["weak"].empty() && group["worst"] == 0;
  }
  EXPECT_TRUE(retroflex_weak) << after["weakness"].dump();

  // 0 and 367 are out of range and "x" is not a number. Each is refused with code 0.
  for (const json& days : {json(0), json(367), json("x")}) {
    json refused = learning_.post("/pc_train/directory", {{"days", days}}, learner_);
    EXPECT_EQ(refused["code"], 0) << days;
  }
}

TEST_F(DailyTrainingTest, ScoresAreRecordedAllOrNothing) {
  // 5 characters, 5 words and 2 mistakes give 12 items, so mistakes are added on top of the paper
  // items here.
  add_paper(1, 5, 5);
  add_mistakes(learner_, 1, json::array({character("是", 3, "shì"), character("知", 2, "zhī")}));
  json items = detail(learner_, today_)["items"];
  ASSERT_EQ(items.size(), 12u);
  // These are copies, because the items are read again after later requests.
  const json shi = items[0], zhi = items[1], paper_item = items[2];

  // Full marks master the mistake; a partial score leaves it open. Numbers may come as text.
  json reply = learning_.post(
      "/pc_train/submitBatch",
      {{"date", today_},
       {"items", json::array({{{"item_id", shi["id"]}, {"score", 100}},
                              {{"item_id", std::to_string(zhi["id"].get<int>())}, {"score", "50"}},
                              {{"item_id", paper_item["id"]}, {"score", 66.6}}})}},
      learner_);
  // The batch mixes numeric and text ids and scores. 66.6 is stored rounded and reads back as 67.
  ASSERT_EQ(reply["code"], 1) << reply;
  EXPECT_EQ(reply["data"], (json{{"done", 3}, {"total", 12}}));
  // Only 知 stays in the error book. The full mark mastered 是, and 50 left 知 open.
  json open =
      learning_.post("/test_paper/fallibleList", {{"test_type", 1}}, learner_)["data"]["lists"];
  ASSERT_EQ(open.size(), 1u);
  EXPECT_EQ(open[0]["word"][0]["text"], "知");

  json day = detail(learner_, today_);
  EXPECT_EQ(day["done"], 3);
  EXPECT_EQ(day["items"][0]["done"], true);
  EXPECT_EQ(day["items"][0]["score"], 100);
  EXPECT_EQ(day["items"][2]["score"], 67);
  // A retest keeps the latest score.
  learning_.post(
      "/pc_train/submitBatch",
      {{"date", today_}, {"items", json::array({{{"item_id", paper_item["id"]}, {"score", 20}}})}},
      learner_);
  // The second submission for the same item replaces its score of 67 with 20.
  EXPECT_EQ(detail(learner_, today_)["items"][2]["score"], 20);

  // Someone else's item, or an item of another day, spoils the whole batch.
  Learner other = learning_.add_learner("13800000002");
  const auto their_item = detail(other, today_)["items"][0]["id"];
  const std::string yesterday = format_date(add_days(today_local(), -1));
  const auto yesterdays_item = detail(learner_, yesterday)["items"][0]["id"];
  // Item 5 is never scored by an accepted batch. Its done flag afterwards shows that no part of a
  // refused batch was written.
  const auto untested = items[5]["id"];
  struct Case {
    json body;
    const char* msg;
  };
  // Most cases pair a valid entry with a bad one, so any partial acceptance would mark item 5
  // done.
  const Case refused[] = {
      {{{"date", today_},
        {"items", json::array({{{"item_id", untested}, {"score", 90}},
                               {{"item_id", their_item}, {"score", 90}}})}},
       "训练项目不属于该日训练"},
      {{{"date", today_},
        {"items", json::array({{{"item_id", untested}, {"score", 90}},
                               {{"item_id", yesterdays_item}, {"score", 90}}})}},
       "训练项目不属于该日训练"},
      {{{"date", today_},
        {"items", json::array({{{"item_id", untested}, {"score", 90}},
                               {{"item_id", 999999}, {"score", 90}}})}},
       "训练项目不属于该日训练"},
      {{{"date", today_}, {"items", json::array({{{"item_id", untested}, {"score", 101}}})}},
       "分数应在 0 到 100 之间"},
      {{{"date", today_}, {"items", json::array({{{"item_id", untested}, {"score", -1}}})}},
       "分数应在 0 到 100 之间"},
      {{{"date", today_}, {"items", json::array({{{"item_id", untested}, {"score", "九十"}}})}},
       "参数错误: score"},
      {{{"date", today_}, {"items", json::array({{{"item_id", "1 OR 1=1"}, {"score", 90}}})}},
       "参数错误: item_id"},
      {{{"date", today_}, {"items", json::array({{{"score", 90}}})}}, "参数错误: items"},
      {{{"date", today_}, {"items", json::array()}}, "请提交训练成绩"},
      {{{"date", today_}, {"items", "1:90"}}, "请提交训练成绩"},
      {{{"items", json::array({{{"item_id", untested}, {"score", 90}}})}}, "请选择训练日期"},
  };
  for (const auto& test : refused) {
    json answer = learning_.post("/pc_train/submitBatch", test.body, learner_);
    EXPECT_EQ(answer["code"], 0) << test.body;
    EXPECT_EQ(answer["msg"], test.msg) << test.body;
  }
  EXPECT_EQ(detail(learner_, today_)["items"][5]["done"], false);
  // The other learner's day is untouched by every refused batch.
  EXPECT_EQ(detail(other, today_)["done"], 0);
}

TEST_F(DailyTrainingTest, OnlyRealPastDaysOfTheLastYear) {
  add_paper(1, 5, 5);
  struct Case {
    json date;
    const char* msg;
  };
  // Tomorrow and 366 days back are refused. Month 13, an unpadded date and SQL-like text all get
  // the format message. An empty date counts as missing.
  const Case cases[] = {
      {format_date(add_days(today_local(), 1)), "不能查看未来日期的训练"},
      {format_date(add_days(today_local(), -366)), "只能查看最近一年的训练"},
      {"2024-13-01", "日期格式错误，应为 YYYY-MM-DD"},
      {"2024-1-5", "日期格式错误，应为 YYYY-MM-DD"},
      {"'; DROP TABLE training_items; --", "日期格式错误，应为 YYYY-MM-DD"},
      {"", "请选择训练日期"},
  };
  for (const auto& test : cases) {
    json reply = learning_.post("/pc_train/detail", {{"date", test.date}}, learner_);
    EXPECT_EQ(reply["code"], 0) << test.date;
    EXPECT_EQ(reply["msg"], test.msg) << test.date;
  }
  // 365 days back is the oldest day accepted, with the paper's 5 + 5 items.
  EXPECT_EQ(detail(learner_, format_date(add_days(today_local(), -365)))["total"], 10);
  // Only today is labelled as today.
  EXPECT_NE(detail(learner_, format_date(add_days(today_local(), -3)))["date_text"], "今日");
}

TEST_F(DailyTrainingTest, ADayWithoutMaterialIsMadeOnceMaterialExists) {
  // With no paper and no mistakes the day has no items. The directory then shows a total and
  // percent of 0 rather than failing on the division.
  json empty = detail(learner_, today_);
  EXPECT_EQ(empty["total"], 0);
  EXPECT_TRUE(empty["items"].empty());
  json directory = learning_.post("/pc_train/directory", {{"days", 3}}, learner_)["data"];
  EXPECT_EQ(directory["days"][0]["total"], 0);
  EXPECT_EQ(directory["days"][0]["percent"], 0);
  EXPECT_EQ(directory["days"][0]["finished"], false);

  add_paper(1, 3, 2);
  // The empty day was not kept as a fixed set. Once a paper exists, the same day holds its 3 + 2
  // items.
  EXPECT_EQ(detail(learner_, today_)["total"], 5);
}

}  // namespace
}  // namespace kestrix::server::learning_testing
