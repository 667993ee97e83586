/*
 * Tests the scoring rules for the four exam items and how they combine. Word items (1 and 2) take
 * a deduction for each syllable and for overtime. Reading (item 3) also takes deductions for its
 * share of defective syllables and for low fluency. Topic speaking (item 4) is scored from
 * credited time, pronunciation errors and fluency. Total_score adds the four item scores and
 * rounds the sum to one decimal, and level_title maps that total to a grade.
 */
#include "api/records/exam_scoring.hpp"

#include <gtest/gtest.h>

namespace kestrix::server::api::records {
namespace {

// Builds counts in the order the assertions read them. Added defaults to 0 because only reading
// and a few word cases use it.
SyllableCounts counts(int syllables, int right, int defective, int wrong, int missed,
                      int added = 0) {
  SyllableCounts c;
  c.syllables = syllables;
  c.right = right;
  c.defective = defective;
  c.wrong = wrong;
  c.missed = missed;
  c.added = added;
  return c;
}

// The same counts and usage time are scored once as item 1 (out of 10) and once as item 2 (out of
// 20), so each item-2 deduction is twice the item-1 one.
struct WordCase {
  const char* name;
  SyllableCounts counts;
  int usage_time;
  double single;  // item 1 (limit 210 s)
  double multi;   // item 2 (limit 150 s, same usage)
};

// Item 1 costs 0.1 for each wrong or missed syllable and 0.05 for each defective one. In the mixed
// case 3 × 0.05 + 5 × 0.1 = 0.65 gives 9.35, and doubled 1.3 gives 18.7. Four missed syllables
// would cost only 0.4, yet an answer with nothing right scores 0.
TEST(ExamScoring, WordItemsDeductPerWrongMissedAndDefectiveSyllable) {
  const WordCase cases[] = {
      {"all right", counts(100, 100, 0, 0, 0), 100, 10, 20},
      {"wrong and missed cost the same", counts(100, 95, 0, 3, 2), 100, 9.5, 19},
      {"defective costs half", counts(100, 96, 4, 0, 0), 100, 9.8, 19.6},
      {"mixed", counts(100, 92, 3, 4, 1), 100, 9.35, 18.7},
      {"never below zero", counts(100, 0, 0, 100, 0), 100, 0, 0},
      {"nothing read scores nothing even on a short paper", counts(4, 0, 0, 0, 4), 10, 0, 0},
      {"added syllables do not count in word items", counts(100, 100, 0, 0, 0, 5), 100, 10, 20},
  };
  for (const auto& c : cases) {
    // ReadingAnswer is built as counts, usage time, time limit and fluency. The same object is
    // then reused for item 2 with only the limit changed to 150.
    ReadingAnswer answer{c.counts, c.usage_time, 210, std::nullopt};
    EXPECT_DOUBLE_EQ(score_single_syllables(answer), c.single) << c.name;
    answer.time_limit = 150;
    EXPECT_DOUBLE_EQ(score_multi_syllables(answer), c.multi) << c.name;
  }
}

// The boundaries are exact: 210 s costs nothing, 211 and 270 cost 0.5, 271 costs 0.8, and the cost
// stays at 0.8 however long the overrun.
TEST(ExamScoring, WordItemsDeductForOvertime) {
  struct Case {
    int usage_time;
    double single;
  };
  // Limit 210 s: within it nothing, up to a minute over 0.5, more 0.8.
  const Case cases[] = {{210, 10}, {211, 9.5}, {270, 9.5}, {271, 9.2}, {900, 9.2}};
  for (const auto& c : cases) {
    ReadingAnswer answer{counts(100, 100, 0, 0, 0), c.usage_time, 210, std::nullopt};
    EXPECT_DOUBLE_EQ(score_single_syllables(answer), c.single) << c.usage_time;
  }
  // One second over item 2's 150 s limit also costs 0.5, from a maximum of 20.
  ReadingAnswer multi{counts(100, 100, 0, 0, 0), 151, 150, std::nullopt};
  EXPECT_DOUBLE_EQ(score_multi_syllables(multi), 19.5);
}

// Reading is out of 30 with a 240 s limit. Wrong, missed and added syllables cost 0.1 each (3 + 3
// + 2 gives 29.2). Defective syllables cost by their share instead: 19 of 400 (4.75%) costs
// nothing, 20 (5%) costs 0.5 and 60 (15%) costs 1. Fluency 85 costs nothing, 84.9 costs 0.5, 69
// costs 1 and 54 costs 2. One second over the limit costs 1.
TEST(ExamScoring, ReadingDeductsPerWrongAddedOrMissedSyllableAndForDefectsFluencyAndTime) {
  struct Case {
    const char* name;
    SyllableCounts counts;
    std::optional<double> fluency;
    int usage_time;
    double expected;
  };
  const Case cases[] = {
      {"clean", counts(400, 400, 0, 0, 0), std::nullopt, 200, 30},
      {"wrong, missed and added", counts(400, 394, 0, 3, 3, 2), std::nullopt, 200, 29.2},
      {"a few inaccurate syllables are no system", counts(400, 381, 19, 0, 0), std::nullopt, 200,
       30},
      {"5% inaccurate", counts(400, 380, 20, 0, 0), std::nullopt, 200, 29.5},
      {"15% inaccurate", counts(400, 340, 60, 0, 0), std::nullopt, 200, 29},
      {"fluent", counts(400, 400, 0, 0, 0), 85.0, 200, 30},
      {"slightly halting", counts(400, 400, 0, 0, 0), 84.9, 200, 29.5},
      {"halting", counts(400, 400, 0, 0, 0), 69.0, 200, 29},
      {"very halting", counts(400, 400, 0, 0, 0), 54.0, 200, 28},
      {"overtime", counts(400, 400, 0, 0, 0), std::nullopt, 241, 29},
      {"never below zero", counts(400, 0, 0, 200, 200, 50), 10.0, 300, 0},
      {"nothing read", counts(400, 0, 0, 0, 400), std::nullopt, 10, 0},
  };
  for (const auto& c : cases) {
    ReadingAnswer answer{c.counts, c.usage_time, 240, c.fluency};
    EXPECT_DOUBLE_EQ(score_reading(answer), c.expected) << c.name;
  }
}

// Topic speaking is out of 40, and credit is capped at 180 s and at one second per two recognised
// characters (100 characters allow 50 s). Each second short costs 6/150, so 120 s is 60 s short
// and costs 2.4 for 37.6, and 30 s or less scores 0. When no duration is reported the usage time
// stands in, as 150 s gives 38.8. An unmarked pronunciation costs 3, and fluency 85, 70, 55 and 54
// cost 0, 1, 2 and 3.
TEST(ExamScoring, TopicSpeakingFromTimePronunciationAndFluency) {
  struct Case {
    const char* name;
    TopicAnswer answer;
    double expected;
    double credited;
  };
  auto talk = [](std::optional<double> seconds, int characters, bool levels, int wrong = 0,
                 int defective = 0, std::optional<double> fluency = std::nullopt,
                 int usage_time = 180) {
    return TopicAnswer{seconds, usage_time, characters, levels, wrong, defective, fluency};
  };
  const Case cases[] = {
      {"full talk, all right", talk(180, 600, true), 40, 180},
      {"nothing recognised", talk(180, 0, false), 0, 0},
      {"one minute short", talk(120, 600, true), 37.6, 120},
      {"two minutes short", talk(60, 600, true), 35.2, 60},
      {"thirty seconds or less is zero", talk(30, 600, true), 0, 30},
      {"just over thirty seconds", talk(31, 600, true), 34, 31},
      {"silence is not talk: 100 characters credit 50 s", talk(180, 100, true), 34.8, 50},
      {"time beyond 3 minutes is not credited", talk(400, 1000, true), 40, 180},
      {"usage time when the evaluation has no duration",
       talk(std::nullopt, 600, true, 0, 0, {}, 150), 38.8, 150},
      {"pronunciation not marked", talk(180, 600, false), 37, 180},
      {"3 errors", talk(180, 600, true, 2, 2), 39, 180},
      {"4 errors", talk(180, 600, true, 4), 37, 180},
      {"10 errors", talk(180, 600, true, 10), 34, 180},
      {"16 errors", talk(180, 600, true, 16), 30, 180},
      {"31 errors", talk(180, 600, true, 31), 27, 180},
      {"fluency 85", talk(180, 600, true, 0, 0, 85.0), 40, 180},
      {"fluency 70", talk(180, 600, true, 0, 0, 70.0), 39, 180},
      {"fluency 55", talk(180, 600, true, 0, 0, 55.0), 38, 180},
      {"fluency 54", talk(180, 600, true, 0, 0, 54.0), 37, 180},
  };
  for (const auto& c : cases) {
    const TopicScore score = score_topic_speaking(c.answer);
    EXPECT_DOUBLE_EQ(score.score, c.expected) << c.name;
    EXPECT_DOUBLE_EQ(score.credited_seconds, c.credited) << c.name;
  }
}

// The sum is rounded half up, so 9.65 + 19.9 + 29.5 + 35.2 = 94.25 becomes 94.3.
TEST(ExamScoring, TotalIsTheSumRoundedToOneDecimal) {
  struct Case {
    double items[4];
    double total;
  };
  const Case cases[] = {
      {{10, 20, 30, 40}, 100},          {{9.65, 19.9, 29.5, 35.2}, 94.3},  // 94.25 rounds up
      {{9.35, 18.7, 29.5, 34.8}, 92.4},                                    // 92.35
      {{9.5, 17, 26.5, 35}, 88},        {{0, 0, 0, 0}, 0},
  };
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(total_score(c.items[0], c.items[1], c.items[2], c.items[3]), c.total)
        << c.total;
  }
}

// Each grade begins exactly at its threshold of 97, 92, 87, 80, 70 and 60, so 96.99 already falls
// to the next grade down and anything under 60 is 不入级.
TEST(ExamScoring, LevelsChangeExactlyAtTheirThresholds) {
  struct Case {
    double total;
    const char* level;
  };
  const Case cases[] = {
      {100, "一级甲等"}, {97, "一级甲等"},    {96.99, "一级乙等"}, {96.9, "一级乙等"},
      {92, "一级乙等"},  {91.99, "二级甲等"}, {87, "二级甲等"},    {86.99, "二级乙等"},
      {80, "二级乙等"},  {79.99, "三级甲等"}, {70, "三级甲等"},    {69.99, "三级乙等"},
      {60, "三级乙等"},  {59.99, "不入级"},   {0, "不入级"},
  };
  for (const auto& c : cases) EXPECT_EQ(level_title(c.total), c.level) << c.total;
}

}  // namespace
}  // namespace kestrix::server::api::records
