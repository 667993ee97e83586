/*
 * Drives the /special/submit endpoint end to end against a running test server, checking the
 * replies and the special_attempts and error_book rows. The fixture stores three papers, and each
 * test posts recordings kept as the speech service keeps its evaluations. A words paper is scored
 * against its stored readings and a talk paper as free speech. A table of spoiled bodies must each
 * be refused with its own message and leave no attempt behind. Every request reuses the paper id
 * as test_id and sends an empty ref_text.
 */
#include <gtest/gtest.h>

#include "api/content/content_schema.hpp"
#include "reading_evaluation_fixture.hpp"
#include "speech/evaluator.hpp"

namespace kestrix::server {
namespace {

// Paper ids shared by the fixture rows and the requests; 999 in the refusal cases matches none of
// them.
constexpr std::int64_t kWordsPaper = 61;
constexpr std::int64_t kTalkPaper = 62;
constexpr std::int64_t kExamPaper = 63;

json character(const char* text, const char* pinyin) {
  return {{"text", text}, {"pinyin", pinyin}};
}

class SpecialSubmitTest : public ReadingEvaluationTest {
 protected:
  // The words paper and the exam paper carry the same two two-character words, so they differ only
  // in kind; the refusal test relies on that to show an exam paper is not taken here. The talk
  // paper has empty details.
  SpecialSubmitTest() {
    const json words = {{"groups",
                         {{character("你", "nǐ"), character("好", "hǎo")},
                          {character("朋", "péng"), character("友", "yǒu")}}}};
    add_paper(kWordsPaper, "双音节词语（一）", api::content::kSpecialPaperKind, 2, words);
    add_paper(kTalkPaper, "我的家乡", api::content::kSpecialPaperKind, 4, json::object());
    add_paper(kExamPaper, "模拟试卷", api::content::kExamPaperKind, 2, words);
  }

  // The third column is named fast but receives the paper's kind constant, which is what separates
  // special papers from exam papers in these rows.
  void add_paper(std::int64_t id, const char* title, int fast, int test_type, const json& details) {
    auto db = server_.context().db.lease();
    db->prepare(
          "INSERT INTO papers (id, title, fast, test_type, details) VALUES (?1, ?2, ?3, ?4, ?5)")
        .bind_all(id, title, fast, test_type, details.dump())
        .run();
  }

  // test_id is set to paper_id on every call; the refusal cases show that a differing test_id is
  // rejected.
  json submit(std::int64_t paper_id, int test_type, const std::string& mine_audio, int usage_time) {
    return server_.post("/special/submit",
                        {{"paper_id", paper_id},
                         {"test_type", test_type},
                         {"mine_audio", mine_audio},
                         {"usage_time", usage_time},
                         {"test_id", paper_id},
                         {"ref_text", ""}},
                        token_);
  }

  // The query's only parameter ?1 is bound to the signed-in learner. It answers the first column
  // of the first row, or -1 when there is no row, so a missing row never reads as a count of 0.
  std::int64_t count(const std::string& sql) {
    auto db = server_.context().db.lease();
    auto row = db->prepare(sql);
    row.bind_all(user_id_);
    return row.step() ? row.integer(0) : -1;
  }
};

// Collects the texts of characters marked with confidence level 3 across all words; a character
// without the field counts as 0 and is left out.
std::vector<std::string> wrong_characters(const json& words) {
  std::vector<std::string> wrong;
  for (const auto& word : words) {
    for (const auto& c : word) {
      if (c.value("confidence_level", 0) == 3) wrong.push_back(c["text"]);
    }
  }
  return wrong;
}

TEST_F(SpecialSubmitTest, APaperIsScoredAgainstItsStoredTextAndTheAttemptKept) {
  const std::string right = keep(speech::synthesise("ni3 hao3, peng2 you3"));
  // The same four syllables with every tone changed, so the characters stay the same while their
  // readings differ.
  const std::string tones = keep(speech::synthesise("ni4 hao1, peng4 you1"));

  json good = submit(kWordsPaper, 2, right, 12);
  ASSERT_EQ(good["code"], 1) << good;
  EXPECT_EQ(good["msg"], "练习已保存");
  const json& result = good["data"];
  EXPECT_GE(result["total_score"].get<double>(), 80) << result;
  EXPECT_EQ(result["integrity_score"], 100) << result;
  EXPECT_EQ(result["error_total"], 0) << result;
  EXPECT_EQ(result["usage_time"], 12);
  EXPECT_GT(result["record_id"].get<std::int64_t>(), 0);
  ASSERT_EQ(result["words"].size(), 2u) << "the paper's two words, in reading order";

  json bad = submit(kWordsPaper, 2, tones, 11);
  ASSERT_EQ(bad["code"], 1) << bad;
  const auto wrong = wrong_characters(bad["data"]["words"]);
  // error_total must equal the number of level-3 characters, and with at least three of the four
  // wrong, the score must fall more than 30 points below the correct reading's.
  EXPECT_EQ(bad["data"]["error_total"], static_cast<int>(wrong.size()));
  EXPECT_GE(wrong.size(), 3u) << bad["data"]["words"];
  EXPECT_LT(bad["data"]["total_score"].get<double>(), result["total_score"].get<double>() - 30);
  // A larger record id shows the second attempt was stored as a new row, not written over the
  // first.
  EXPECT_GT(bad["data"]["record_id"], result["record_id"]);

  // Both attempts are kept, the last one is what the paper shows, and the words read wrong join
  // the error book.
  EXPECT_EQ(count("SELECT count(*) FROM special_attempts WHERE user_id = ?1"), 2);
  // ORDER BY id DESC makes count() read the newest attempt's error_total, which belongs to the
  // tone-changed attempt.
  EXPECT_EQ(count("SELECT error_total FROM special_attempts WHERE user_id = ?1 ORDER BY id DESC"),
            static_cast<std::int64_t>(wrong.size()));
  EXPECT_GE(count("SELECT count(*) FROM error_book WHERE user_id = ?1 AND mastered = 0"), 1);
}

TEST_F(SpecialSubmitTest, ATalkIsScoredAsFreeSpeechWithoutAccuracy) {
  std::string talk_pinyin;
  // Thirty repeats of a ten-syllable sentence give 300 syllables of talk.
  for (int i = 0; i < 30; ++i)
    talk_pinyin += "wo3 de5 jia1 xiang1 zai4 yi2 ge4 xiao3 cheng2 shi4, ";
  const std::string talk = keep(speech::synthesise(talk_pinyin));
  // Holds 640,000 zero samples: a recording with no speech, which must be accepted and scored
  // exactly 0 rather than refused.
  const std::string silence = keep(std::vector<std::int16_t>(16000 * 40, 0));

  json spoken = submit(kTalkPaper, 4, talk, 80);
  ASSERT_EQ(spoken["code"], 1) << spoken;
  const json& result = spoken["data"];
  EXPECT_TRUE(result["accuracy_score"].is_null()) << result;
  EXPECT_TRUE(result["words"].empty());
  EXPECT_EQ(result["error_total"], 0);
  EXPECT_GT(result["total_score"].get<double>(), 50) << result;
  EXPECT_GT(result["integrity_score"].get<double>(), 10) << result;
  EXPECT_LT(result["integrity_score"].get<double>(), 100) << "less than three minutes of talk";

  json quiet = submit(kTalkPaper, 4, silence, 40);
  ASSERT_EQ(quiet["code"], 1) << quiet;
  EXPECT_EQ(quiet["data"]["total_score"], 0) << quiet;
}

TEST_F(SpecialSubmitTest, BadAttemptsAreRefusedAndNothingIsKept) {
  const std::string right = keep(speech::synthesise("ni3 hao3, peng2 you3"));
  struct Case {
    json body;
    std::string msg;
  };
  // Most bodies leave out usage_time and test_id, yet fail on other grounds, so those fields may
  // be absent. The last case refuses a well-formed address that keep() never produced.
  const Case cases[] = {
      {{{"test_type", 2}, {"mine_audio", right}}, "请选择试卷"},
      {{{"paper_id", 999}, {"test_type", 2}, {"mine_audio", right}}, "试卷不存在或已下架"},
      {{{"paper_id", kExamPaper}, {"test_type", 2}, {"mine_audio", right}}, "试卷不存在或已下架"},
      {{{"paper_id", kWordsPaper}, {"test_type", 1}, {"mine_audio", right}},
       "试卷与所选题型不一致"},
      {{{"paper_id", kWordsPaper}, {"test_id", kTalkPaper}, {"mine_audio", right}},
       "参数错误: test_id"},
      {{{"paper_id", kWordsPaper}, {"usage_time", -1}, {"mine_audio", right}},
       "参数错误: usage_time"},
      {{{"paper_id", kWordsPaper}, {"usage_time", 301}, {"mine_audio", right}},
       "参数错误: usage_time"},
      {{{"paper_id", kWordsPaper}}, "请填写录音"},
      {{{"paper_id", kWordsPaper}, {"mine_audio", "http://elsewhere.example/a.wav"}},
       "录音无效：只接受评测服务为你评测过的录音"},
  };
  for (const auto& c : cases) {
    json reply = server_.post("/special/submit", c.body, token_);
    EXPECT_EQ(reply["code"], 0) << c.body;
    EXPECT_EQ(reply["msg"], c.msg) << c.body;
  }
  // The same valid body sent without a token answers code 401 instead of 0.
  EXPECT_EQ(
      server_.post("/special/submit", {{"paper_id", kWordsPaper}, {"mine_audio", right}})["code"],
      401);
  // Neither the refused calls nor the unauthorised one may have stored an attempt.
  EXPECT_EQ(count("SELECT count(*) FROM special_attempts WHERE user_id = ?1"), 0);
}

}  // namespace
}  // namespace kestrix::server
