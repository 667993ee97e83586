#include "api/records/answer_evaluation.hpp"

#include <gtest/gtest.h>

#include "api/speech_service/kept_evaluations.hpp"

namespace kestrix::server {
namespace {

using api::records::ExamPaper;
using nlohmann::json;

json character(const char* text, const char* pinyin) {
  return {{"text", text}, {"pinyin", pinyin}};
}

// A paper as the seed stores it: one character a word in item 1, words in item 2, an essay whose
// text is also given whole.
ExamPaper paper() {
  ExamPaper paper;
  paper.details = {
      {"monosyllable", {{"words", {{character("八", "bā")}, {character("坡", "pō")}}}}},
      {"polysyllabic",
       {{"words",
         {{character("桌", "zhuō"), character("子", "zǐ")},
          {character("花", "huā"), character("儿", "ér")}}}}},
      {"reading",
       {{"words", {{character("春", "chūn"), character("天", "tiān"), character("。", "")}}},
        {"paper_result", "春天。"}}},
  };
  return paper;
}

// What the exam sends as each item's reference (the client builds it from the same paper).
TEST(ItemReference, IsWhatTheExamReadsEachItemAgainst) {
  const ExamPaper exam = paper();
  EXPECT_EQ(api::records::item_reference_text(exam, 1), "八(ba1) 坡(po1) ");
  EXPECT_EQ(api::records::item_reference_text(exam, 2), "桌(zhuo1)子(zi0) 花(hua1)儿(er:1) ");
  EXPECT_EQ(api::records::item_reference_text(exam, 3), "春(chun1)天(tian1)。");
  EXPECT_EQ(api::records::item_reference_text(exam, 4), "");

  // An essay whose characters carry no readings is read as its text, with the table's.
  ExamPaper unannotated = exam;
  for (auto& character : unannotated.details["reading"]["words"][0]) character["pinyin"] = "";
  EXPECT_EQ(api::records::item_reference_text(unannotated, 3), "春天。");
  unannotated.details["reading"].erase("paper_result");
  EXPECT_EQ(api::records::item_reference_text(unannotated, 3), "春天。");
  EXPECT_EQ(api::records::item_reference_text(ExamPaper{}, 1), "");
}

TEST(SameReading, AsksForTheSameCharactersWithTheSameReadings) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  };
  const Case cases[] = {
      {"八(ba1) 坡(po1) ", "八(ba1)  坡(po1)", true},  // spacing
      {"春天。", "春(chun1)天(tian1)", true},          // the table's own readings, written out
      {"八(ba1) 坡(po1) ", "八(ba1) 坡(po2) ", false},
      {"八(ba1) 坡(po1) ", "八(ba1) ", false},
      {"八(ba1)", "扒(ba1)", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(api::speech::same_reading(c.a, c.b), c.same) << c.a << " | " << c.b;
  }
}

TEST(UsageWithinRecording, KeepsTheLearnersClockNearTheRecording) {
  EXPECT_EQ(api::records::usage_within_recording(0, 30.4), 30);
  EXPECT_EQ(api::records::usage_within_recording(33, 30.4), 33);
  EXPECT_EQ(api::records::usage_within_recording(600, 30.4),
            31 + api::records::kUsageMarginSeconds);
}

}  // namespace
}  // namespace kestrix::server
