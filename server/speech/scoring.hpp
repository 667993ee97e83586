// From measurements to judgements: a syllable's level, and the answer's scores.
#pragma once

#include <cstddef>
#include <vector>

namespace kestrix::server::speech {

// What was measured of one reference syllable in the learner's answer.
struct SyllableMeasure {
  bool read = false;  // its aligned span holds the learner's speech
  bool has_initial = false;
  float consonant_value = 0;  // 0–100: how well the initial matches the model reading
  float vowel_value = 0;      // 0–100: the final
  int expected_tone = 0;      // after sandhi; 0 unknown, 5 neutral
  int heard_tone = 0;         // contour category 1–4, 0 none
  float length_ratio = 1;     // span against the model's, at the answer's own tempo
};

inline constexpr int kRight = 1;
inline constexpr int kInaccurate = 2;
inline constexpr int kWrong = 3;

// 0 (not read), kRight, kInaccurate or kWrong.
int confidence_level(const SyllableMeasure& measure);

// Whether the heard contour fits the expected tone (unknown expectations and missing contours
// are not held against the learner; a neutral syllable must not be drawn out into a full tone).
bool tone_fits(const SyllableMeasure& measure);

struct Pacing {
  std::size_t syllables_read = 0;
  double speech_seconds = 0;     // time inside speech segments
  std::size_t joins = 0;         // places inside words where the learner should not pause
  std::size_t broken_joins = 0;  // … and paused longer than kLongPause
};

inline constexpr double kLongPause = 0.3;  // seconds

// 0–1: pauses inside words and a very slow rate cost fluency.
double fluency_share(const Pacing& pacing);

struct Scores {
  double accuracy = 0;  // 0–1 over the syllables read
  double fluency = 0;
  double integrity = 0;  // share of syllables read
  double overall = 0;
};

Scores scores_of(const std::vector<int>& levels, const Pacing& pacing);

}  // namespace kestrix::server::speech
