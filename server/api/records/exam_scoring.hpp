// Scores of the four exam items, the total and the level, after the national test's rules.
// Pure functions; server/README.md states the rules for maintainers.
#pragma once

#include <optional>
#include <string>

#include "api/records/answer_marking.hpp"

namespace kestrix::server::api::records {

inline constexpr int kItemCount = 4;

// Full marks and built-in time limits (seconds) of items 1 to 4; index 0 is unused.
inline constexpr int kFullMarks[kItemCount + 1] = {0, 10, 20, 30, 40};
inline constexpr int kBuiltInTimeLimit[kItemCount + 1] = {0, 210, 150, 240, 180};

// The talk of item 4 is meant to last this long.
inline constexpr double kTopicSpeakingSeconds = 180;

struct ReadingAnswer {
  SyllableCounts counts;
  int usage_time = 0;             // seconds used
  int time_limit = 0;             // seconds allowed
  std::optional<double> fluency;  // 0 to 100, item 3 only
};

double score_single_syllables(const ReadingAnswer& answer);
double score_multi_syllables(const ReadingAnswer& answer);
double score_reading(const ReadingAnswer& answer);

struct TopicAnswer {
  std::optional<double> speech_seconds;  // from the evaluation; else usage_time is taken
  int usage_time = 0;
  int spoken_characters = 0;  // Chinese characters recognised (transcript or results)
  bool has_levels = false;    // whether the evaluation marked characters at all
  int wrong = 0;
  int defective = 0;
  std::optional<double> fluency;
};

struct TopicScore {
  double score = 0;
  double credited_seconds = 0;  // speaking time that counts towards the 3 minutes
  double pronunciation_deduction = 0;
  double fluency_deduction = 0;
  double time_deduction = 0;
};

TopicScore score_topic_speaking(const TopicAnswer& answer);

// The item's score for test type 1 to 3 (item 4 has its own inputs).
double score_reading_item(int test_type, const ReadingAnswer& answer);

// Sum of the item scores, rounded to one decimal.
double total_score(double single, double multi, double reading, double topic);

// "一级甲等" … "三级乙等", or "不入级" below 60.
std::string level_title(double total);

}  // namespace kestrix::server::api::records
