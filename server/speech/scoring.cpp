#include "speech/scoring.hpp"

#include <algorithm>

#include "speech/pinyin.hpp"

namespace kestrix::server::speech {
namespace {

constexpr float kGoodSound = 55.0f;       // at or above: the sound is right
constexpr float kPoorSound = 30.0f;       // below: another sound was said
constexpr float kDrawnOutNeutral = 1.4f;  // a neutral syllable this much longer than the model's
constexpr double kCreditOfInaccurate = 0.6;
constexpr double kSlowestFluent = 2.0;  // syllables per second of speech
constexpr double kSlowestAtAll = 0.8;

}  // namespace

bool tone_fits(const SyllableMeasure& m) {
  if (m.expected_tone == kNeutralTone) {
    // A neutral syllable is short and takes its pitch from the syllable before: only a drawn-out
    // level, rising or falling one is a full tone.
    return !(m.length_ratio > kDrawnOutNeutral && m.heard_tone != 3 && m.heard_tone != 0);
  }
  if (m.expected_tone < 1 || m.expected_tone > 4 || m.heard_tone == 0) return true;
  return m.heard_tone == m.expected_tone;
}

int confidence_level(const SyllableMeasure& m) {
  if (!m.read) return 0;
  const float sound = m.has_initial ? std::min(m.consonant_value, m.vowel_value) : m.vowel_value;
  if (sound < kPoorSound) return kWrong;
  if (!tone_fits(m)) return kWrong;
  if (sound < kGoodSound) return kInaccurate;
  return kRight;
}

double fluency_share(const Pacing& pacing) {
  if (pacing.syllables_read == 0 || pacing.speech_seconds <= 0) return 0;
  const double broken =
      pacing.joins > 0 ? static_cast<double>(pacing.broken_joins) / pacing.joins : 0.0;
  const double rate = pacing.syllables_read / pacing.speech_seconds;
  const double rate_factor =
      std::clamp((rate - kSlowestAtAll) / (kSlowestFluent - kSlowestAtAll), 0.0, 1.0);
  return std::clamp(1.0 - 1.5 * broken, 0.0, 1.0) * (0.5 + 0.5 * rate_factor);
}

Scores scores_of(const std::vector<int>& levels, const Pacing& pacing) {
  Scores scores;
  if (levels.empty()) return scores;
  double credit = 0;
  std::size_t read = 0;
  for (int level : levels) {
    if (level == 0) continue;
    ++read;
    credit += level == kRight ? 1.0 : level == kInaccurate ? kCreditOfInaccurate : 0.0;
  }
  scores.integrity = static_cast<double>(read) / levels.size();
  scores.accuracy = read > 0 ? credit / read : 0;
  scores.fluency = read > 0 ? fluency_share(pacing) : 0;
  scores.overall = scores.integrity * (0.8 * scores.accuracy + 0.2 * scores.fluency);
  return scores;
}

}  // namespace kestrix::server::speech
