/*
 * Tests the error book. `record_mistakes` files wrong readings from an evaluation reply per
 * learner and category, `/test_paper/fallibleList` lists them and `/test_paper/fallibleRemove`
 * deletes them. The fixture files mistakes directly on a leased connection and can age rows by
 * lowering `updated_at`, which lets tests fix the newest-first order. The cases cover how reply
 * shapes map to entries, mastering and reopening, joining the caller's transaction, paging and
 * parameter checks, and removal limited to the caller's own rows.
 */
#include "api/learning/error_book.hpp"

#include <gtest/gtest.h>

#include "learning_test_support.hpp"

namespace kestrix::server::learning_testing {
namespace {

class ErrorBookTest : public ::testing::Test {
 protected:
  // The title and audio default to fixed values, so tests pass them only when they check them.
  void record(const Learner& learner, int test_type, const json& words,
              const std::string& title = "模拟卷一",
              const std::string& audio = "http://media/a.wav") {
    auto db = learning_.db();
    api::record_mistakes(*db, learner.id, test_type, words, title, audio);
  }

  // Makes what is filed so far look older than what comes next.
  void age_entries(const Learner& learner) {
    auto db = learning_.db();
    // Lowers `updated_at` by 60 on all the learner's rows, so rows filed next compare newer
    // without waiting for the clock.
    db->prepare("UPDATE error_book SET updated_at = updated_at - 60 WHERE user_id = ?1")
        .bind_all(learner.id)
        .run();
  }

  json list(const Learner& learner, int test_type, json extra = json::object()) {
    // `test_type` always overrides any value passed in `extra`.
    extra["test_type"] = test_type;
    json reply = learning_.post("/test_paper/fallibleList", extra, learner);
    EXPECT_EQ(reply["code"], 1) << reply;
    return reply["data"]["lists"];
  }

  static std::vector<std::string> texts(const json& lists) {
    std::vector<std::string> out;
    for (const auto& entry : lists) {
      std::string text;
      // Joins an entry's character texts, so 桌 and 子 become 桌子.
      for (const auto& c : entry["word"]) text += c["text"].get<std::string>();
      out.push_back(text);
    }
    return out;
  }

  LearningServer learning_;
  Learner learner_ = learning_.add_learner("13800000001");
};

TEST_F(ErrorBookTest, MistakesAreFiledWithTheirLevelsAndListedNewestFirst) {
  // Item 2 as an exam reports it: words nested one level deeper; 桌子 and 花儿 have mistakes.
  record(learner_, 2,
         json::array(
             {json::array({json::array({character("花", 2, "huā"), character("儿", 1, "ér")}),
                           json::array({character("老", 1), character("师", 1)})}),
              json::array({json::array({character("桌", 1, "zhuō"), character("子", 3, "zi")})})}),
         "模拟卷一", "http://media/item2.wav");
  age_entries(learner_);
  record(learner_, 2, json::array({json::array({character("窗", 1), character("户", 2)})}),
         "模拟卷二", "");

  // 窗户 leads because the earlier rows were aged. 老师 is absent because every character in it is
  // level 1, which files nothing.
  json lists = list(learner_, 2);
  ASSERT_EQ(texts(lists), (std::vector<std::string>{"窗户", "花儿", "桌子"}));
  const json& table = lists[2];
  EXPECT_EQ(table["testing_title"], "模拟卷一");
  EXPECT_EQ(table["mine_audio"], "http://media/item2.wav");
  ASSERT_EQ(table["word"].size(), 2u);
  EXPECT_EQ(table["word"][1]["text"], "子");
  EXPECT_EQ(table["word"][1]["pinyin"], "zi");
  EXPECT_EQ(table["word"][1]["confidence_level"], 3);
  // The particulars come from the `character` helper, which gives every level other than 1 the
  // consonant "zh".
  EXPECT_EQ(table["word"][1]["particulars"]["consonant"], "zh");
  EXPECT_EQ(table["word"][0]["confidence_level"], 1);
  // Each character carries its entry's id, by which readings of the entry are matched back.
  for (const auto& c : table["word"]) EXPECT_EQ(c["id"], table["word_id"]);
  // Entries are separate per category and per learner.
  EXPECT_TRUE(list(learner_, 1).empty());
  EXPECT_TRUE(list(learning_.add_learner("13800000002"), 2).empty());
}

TEST_F(ErrorBookTest, SingleSyllableAnswersFileEveryCharacterOnItsOwn) {
  // However the reply groups item 1, each wrong character is its own entry.
  record(learner_, 1,
         json::array({json::array({character("好", 1), character("人", 3), character("天", 2)}),
                      character("地", 2), character("水", 1)}));
  EXPECT_EQ(texts(list(learner_, 1)).size(), 3u);
  std::vector<std::string> found = texts(list(learner_, 1));
  // Sorted, because the order among rows filed in one call is not checked.
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, (std::vector<std::string>{"人", "地", "天"}));
}

TEST_F(ErrorBookTest, PracticeKindsFileByWordLengthAndTopicSpeakingFilesNothing) {
  // For type 5, a one-character word files under category 1 and a two-character word under
  // category 2.
  record(learner_, 5,
         json::array({json::array({character("知", 3)}),
                      json::array({character("资", 1), character("料", 2)})}));
  record(learner_, 4, json::array({character("说", 3)}));
  record(learner_, 9, json::array({character("错", 3)}));
  EXPECT_EQ(texts(list(learner_, 1)), std::vector<std::string>{"知"});
  EXPECT_EQ(texts(list(learner_, 2)), std::vector<std::string>{"资料"});
  // The type 4 and type 9 records show up in none of categories 1 to 3.
  EXPECT_TRUE(list(learner_, 3).empty());
}

TEST_F(ErrorBookTest, ACorrectReadingMastersAnEntryAndALaterMistakeReopensIt) {
  const json wrong = json::array({json::array({character("桌", 1), character("子", 3)})});
  const json right = json::array({json::array({character("桌", 1), character("子", 1)})});
  // 子 has no level in `partly_read`.
  const json partly_read = json::array({json::array({character("桌", 1), json{{"text", "子"}}})});
  record(learner_, 2, wrong);
  const auto first_id = list(learner_, 2)[0]["word_id"];

  record(learner_, 2, partly_read);  // a character not evaluated proves nothing
  EXPECT_EQ(list(learner_, 2).size(), 1u);
  record(learner_, 1, right);  // another category is another entry
  EXPECT_EQ(list(learner_, 2).size(), 1u);
  // A right reading in the same category masters the entry and empties the list.
  record(learner_, 2, right);
  EXPECT_TRUE(list(learner_, 2).empty());

  // The wrong reading reopens the same row instead of filing a new one.
  record(learner_, 2, wrong, "", "");
  json reopened = list(learner_, 2);
  ASSERT_EQ(reopened.size(), 1u);
  EXPECT_EQ(reopened[0]["word_id"], first_id);
  EXPECT_EQ(reopened[0]["testing_title"], "模拟卷一");  // an empty title keeps the earlier one
  auto db = learning_.db();
  // `mistake_count` is read from the table because the list does not expose it. Only the two wrong
  // records count: the partial, cross-category and right readings add nothing.
  auto count = db->prepare("SELECT mistake_count FROM error_book WHERE id = ?1");
  count.bind_all(first_id.get<std::int64_t>());
  ASSERT_TRUE(count.step());
  EXPECT_EQ(count.integer(0), 2);
}

TEST_F(ErrorBookTest, AWordReadBothWaysInOneAnswerStaysAMistake) {
  record(learner_, 2, json::array({json::array({character("朋", 1), character("友", 2)})}));
  // The same answer reads 朋友 once right and once wrong.
  record(learner_, 2,
         json::array({json::array({character("朋", 1), character("友", 1)}),
                      json::array({character("朋", 2), character("友", 1)})}));
  json lists = list(learner_, 2);
  ASSERT_EQ(lists.size(), 1u);
  // 朋 is at level 2 here, and the listed level follows the wrong reading.
  EXPECT_EQ(lists[0]["word"][0]["confidence_level"],
            2);  // the levels of this answer's wrong reading
}

TEST_F(ErrorBookTest, RecordingJoinsTheCallersTransaction) {
  auto db = learning_.db();
  {
    // `record_mistakes` writes inside the caller's open transaction. Destroying the transaction
    // without `commit` discards the rows, as the next check shows.
    storage::Transaction transaction(*db);
    api::record_mistakes(*db, learner_.id, 1, json::array({character("错", 3)}), "", "");
    // Left without commit: the caller's failure takes the mistakes with it.
  }
  EXPECT_TRUE(list(learner_, 1).empty());
  {
    storage::Transaction transaction(*db);
    api::record_mistakes(*db, learner_.id, 1, json::array({character("错", 3)}), "", "");
    transaction.commit();
  }
  EXPECT_EQ(list(learner_, 1).size(), 1u);
}

TEST_F(ErrorBookTest, ListsArePaged) {
  json words = json::array();
  // The letter plus index keeps all 45 texts distinct, from A0 through S44.
  for (int i = 0; i < 45; ++i)
    words.push_back(
        character(std::string(1, static_cast<char>('A' + i % 26)) + std::to_string(i), 3));
  record(learner_, 3, words);
  // Page 3 of 20 holds the last 45 − 40 = 5 entries. Page and limit are accepted as text.
  EXPECT_EQ(list(learner_, 3, {{"page", 1}, {"limit", 20}}).size(), 20u);
  EXPECT_EQ(list(learner_, 3, {{"page", "3"}, {"limit", "20"}}).size(), 5u);
  EXPECT_EQ(list(learner_, 3).size(), 45u);  // default limit 60

  struct Case {
    json body;
    const char* msg;
  };
  // Listing refuses type 4 even though recording accepts it. A missing type, page 0, a limit above
  // 200 and a non-numeric type are also refused.
  const Case refused[] = {
      {{{"test_type", 4}}, "参数错误: test_type"},
      {json::object(), "参数错误: test_type"},
      {{{"test_type", 1}, {"page", 0}}, "参数错误: page"},
      {{{"test_type", 1}, {"limit", 500}}, "参数错误: limit（1 到 200）"},
      {{{"test_type", "one"}}, "参数错误: test_type"},
  };
  for (const auto& test : refused) {
    json reply = learning_.post("/test_paper/fallibleList", test.body, learner_);
    EXPECT_EQ(reply["code"], 0) << test.body;
    EXPECT_EQ(reply["msg"], test.msg) << test.body;
  }
}

TEST_F(ErrorBookTest, RemovingTouchesOnlyTheCallersOwnEntries) {
  Learner other = learning_.add_learner("13800000002");
  record(learner_, 1, json::array({character("一", 3), character("二", 3), character("三", 3)}));
  record(other, 1, json::array({character("四", 3)}));
  json mine = list(learner_, 1);
  const std::int64_t theirs = list(other, 1)[0]["word_id"];
  const std::string first = std::to_string(mine[0]["word_id"].get<std::int64_t>());
  const std::string second = std::to_string(mine[1]["word_id"].get<std::int64_t>());

  // The comma list may carry spaces. The other learner's id in a mixed list is skipped, so only
  // the caller's 2 rows are removed.
  json reply =
      learning_.post("/test_paper/fallibleRemove",
                     {{"word_id", first + ", " + second + "," + std::to_string(theirs)}}, learner_);
  ASSERT_EQ(reply["code"], 1) << reply;
  EXPECT_EQ(reply["data"]["removed"], 2);
  EXPECT_EQ(list(learner_, 1).size(), 1u);
  EXPECT_EQ(list(other, 1).size(), 1u);

  // Someone else's id alone, an unknown id and one removed already all get the same answer.
  for (const std::string& ids : {std::to_string(theirs), std::string("999999"), first}) {
    json refused = learning_.post("/test_paper/fallibleRemove", {{"word_id", ids}}, learner_);
    EXPECT_EQ(refused["code"], 0) << ids;
    EXPECT_EQ(refused["msg"], "易错记录不存在或已移出") << ids;
  }
  EXPECT_EQ(list(other, 1).size(), 1u);

  struct Case {
    json word_id;
    const char* msg;
  };
  // Non-digits, other separators, zero, negatives, values past the 64-bit range and arrays are
  // malformed. An empty or blank list counts as no selection.
  const Case bad[] = {
      {"1,abc", "参数错误: word_id"},
      {"1;DROP TABLE error_book", "参数错误: word_id"},
      {"-1", "参数错误: word_id"},
      {"0", "参数错误: word_id"},
      {"99999999999999999999", "参数错误: word_id"},
      {"", "请选择要移出的易错记录"},
      {" , ", "请选择要移出的易错记录"},
      {json::array({1}), "参数错误: word_id"},
  };
  for (const auto& test : bad) {
    json refused =
        learning_.post("/test_paper/fallibleRemove", {{"word_id", test.word_id}}, learner_);
    EXPECT_EQ(refused["code"], 0) << test.word_id;
    EXPECT_EQ(refused["msg"], test.msg) << test.word_id;
  }
  // None of the malformed requests removed anything.
  EXPECT_EQ(list(learner_, 1).size(), 1u);
  // A single id may come as a number.
  json by_number = learning_.post("/test_paper/fallibleRemove",
                                  {{"word_id", list(learner_, 1)[0]["word_id"]}}, learner_);
  EXPECT_EQ(by_number["code"], 1) << by_number;
  EXPECT_TRUE(list(learner_, 1).empty());
}

}  // namespace
}  // namespace kestrix::server::learning_testing
