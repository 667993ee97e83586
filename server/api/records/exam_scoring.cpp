/*
 * Applies the item rules as pure arithmetic. Every deduction is kept in whole hundredths of a
 * point and turned back into points only when clamped between zero and the item's full mark. Items
 * 1 to 3 deduct per syllable from SyllableCounts; item 4 deducts for short speaking time,
 * pronunciation and fluency. total_score adds the four items before rounding to a tenth.
 */
#include "api/records/exam_scoring.hpp"

#include <algorithm>
#include <cmath>

namespace kestrix::server::api::records {
namespace {

// Points are counted in hundredths so that 0.05-point steps add up exactly.
using Hundredths = long long;

Hundredths to_hundredths(double points) { return std::llround(points * 100); }
double to_points(Hundredths hundredths) { return static_cast<double>(hundredths) / 100.0; }

double clamp_score(Hundredths full, Hundredths deduction) {
  return to_points(std::clamp<Hundredths>(full - deduction, 0, full));
}

// Items 1 and 2: up to one minute over the limit costs 0.5, more costs 0.8.
Hundredths word_overtime(const ReadingAnswer& answer) {
  const int over = answer.usage_time - answer.time_limit;
  if (answer.time_limit <= 0 || over <= 0) return 0;
  // E.g. a limit of 210 with 250 seconds used is 40 over, costing 0.5 points; a limit of 0 or less
  // turns the check off.
  return over <= 60 ? 50 : 80;
}

double score_words(const ReadingAnswer& answer, Hundredths full, Hundredths per_wrong,
                   Hundredths per_defective) {
  // An item in which nothing was read scores nothing, however short the paper.
  if (answer.counts.read() == 0) return 0;
  const auto& c = answer.counts;
  // Missed syllables cost as much as wrong ones. E.g. item 1 with 3 wrong, 2 missed and 4
  // defective, on time: 10×5 + 5×4 = 70 hundredths, so 10 becomes 9.3.
  const Hundredths deduction =
      per_wrong * (c.wrong + c.missed) + per_defective * c.defective + word_overtime(answer);
  return clamp_score(full, deduction);
}

}  // namespace

double score_single_syllables(const ReadingAnswer& answer) {
  return score_words(answer, 1000, 10, 5);
}

double score_multi_syllables(const ReadingAnswer& answer) {
  return score_words(answer, 2000, 20, 10);
}

double score_reading(const ReadingAnswer& answer) {
  const auto& c = answer.counts;
  if (c.read() == 0) return 0;
  // Added syllables are charged here as well, unlike in items 1 and 2.
  Hundredths deduction = 10 * (c.wrong + c.missed + c.added);
  // Inaccurate syllables are taken as a systematic defect once they are a noticeable share.
  if (c.syllables > 0) {
    // E.g. 30 defective out of 400 syllables is a share of 0.075, which costs 0.5 points.
    const double share = static_cast<double>(c.defective) / c.syllables;
    if (share >= 0.15)
      deduction += 100;
    else if (share >= 0.05)
      deduction += 50;
  }
  if (answer.fluency) {
    const double fluency = *answer.fluency;
    if (fluency < 55)
      deduction += 200;
    else if (fluency < 70)
      deduction += 100;
    else if (fluency < 85)
      deduction += 50;
  }
  // Any overtime, however short, costs one whole point.
  if (answer.time_limit > 0 && answer.usage_time > answer.time_limit) deduction += 100;
  return clamp_score(3000, deduction);
}

double score_reading_item(int test_type, const ReadingAnswer& answer) {
  switch (test_type) {
    case 1:
      return score_single_syllables(answer);
    case 2:
      return score_multi_syllables(answer);
    case 3:
      return score_reading(answer);
    default:
      return 0;
  }
}

TopicScore score_topic_speaking(const TopicAnswer& answer) {
  TopicScore result;
  if (answer.spoken_characters <= 0) return result;  // nothing was said

  // E.g. 150 seconds with 260 characters credits min(150, 130) = 130 seconds; 30 credited seconds
  // or fewer scores 0 with no deductions filled in.
  double spoken = answer.speech_seconds ? *answer.speech_seconds : answer.usage_time;
  spoken = std::clamp(spoken, 0.0, kTopicSpeakingSeconds);
  // Silence does not count as talking: at most half a second per recognised character.
  result.credited_seconds = std::min(spoken, answer.spoken_characters / 2.0);
  if (result.credited_seconds <= 30) return result;

  const double missing = kTopicSpeakingSeconds - result.credited_seconds;
  // Scales up to 6 points across the 150 seconds above 30, to one decimal: 50 seconds missing
  // gives 6×50/150 = 2.0.
  result.time_deduction = std::round(6.0 * missing / (kTopicSpeakingSeconds - 30) * 10) / 10;

  if (!answer.has_levels) {
    result.pronunciation_deduction = 3;
  } else {
    // Defective characters weigh half. At the band edges, exactly 3 errors costs 1 point, and
    // exactly 10 falls into the 6-point band.
    const double errors = answer.wrong + 0.5 * answer.defective;
    if (errors <= 0)
      result.pronunciation_deduction = 0;
    else if (errors <= 3)
      result.pronunciation_deduction = 1;
    else if (errors < 10)
      result.pronunciation_deduction = 3;
    else if (errors <= 15)
      result.pronunciation_deduction = 6;
    else if (errors <= 30)
      result.pronunciation_deduction = 10;
    else
      result.pronunciation_deduction = 13;
  }

  if (answer.fluency) {
    const double fluency = *answer.fluency;
    if (fluency < 55)
      result.fluency_deduction = 3;
    else if (fluency < 70)
      result.fluency_deduction = 2;
    else if (fluency < 85)
      result.fluency_deduction = 1;
  }

  const Hundredths deduction = to_hundredths(result.time_deduction) +
                               to_hundredths(result.pronunciation_deduction) +
                               to_hundredths(result.fluency_deduction);
  result.score = clamp_score(4000, deduction);
  return result;
}

double total_score(double single, double multi, double reading, double topic) {
  // E.g. 9.3 + 18.45 + 27.6 + 35 = 9035 hundredths; (9035 + 5) / 10 = 904 tenths, giving 90.4. A
  // negative sum is taken as 0.
  const Hundredths sum =
      to_hundredths(single) + to_hundredths(multi) + to_hundredths(reading) + to_hundredths(topic);
  // Half a tenth rounds up; scores are never negative.
  return static_cast<double>((std::max<Hundredths>(sum, 0) + 5) / 10) / 10.0;
}

std::string level_title(double total) {
  struct Level {
    double minimum;
    const char* title;
  };
  static constexpr Level kLevels[] = {
      {97, "一级甲等"}, {92, "一级乙等"}, {87, "二级甲等"},
      {80, "二级乙等"}, {70, "三级甲等"}, {60, "三级乙等"},
  };
  // Entries run from the highest minimum down, so the first one reached gives the title; 90.4
  // stops at the 87 entry.
  for (const auto& level : kLevels) {
    if (total >= level.minimum) return level.title;
  }
  return "不入级";
}

}  // namespace kestrix::server::api::records
