#include "speech/tone.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace kestrix::server::speech {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kOctaveJump = 7.0f;  // semitones from the syllable's median: a tracking error
constexpr float kLeastRange = 2.0f;  // semitones: a flatter voice is not stretched further
constexpr float kMostRange = 14.0f;
constexpr float kLevelWeight = 0.3f;  // the contour's height counts less than its shape

struct ToneTemplate {
  int tone;
  std::array<float, kContourPoints> shape;
};

// Chao's tone letters in units of the speaker's range around the median: 55, 35, 21(4), 51.
// The third tone has two shapes: its low half (connected speech) and the full dip and rise it
// has at the end of a phrase, which lies higher and would otherwise pass for a rising tone.
constexpr std::array<ToneTemplate, 5> kTemplates = {{
    {1, {0.45f, 0.45f, 0.45f, 0.45f, 0.45f, 0.45f, 0.45f, 0.45f}},
    {2, {-0.35f, -0.3f, -0.2f, -0.05f, 0.1f, 0.25f, 0.4f, 0.5f}},
    {3, {-0.35f, -0.45f, -0.55f, -0.6f, -0.6f, -0.5f, -0.35f, -0.15f}},
    {3, {-0.25f, -0.45f, -0.6f, -0.62f, -0.5f, -0.2f, 0.1f, 0.3f}},
    {4, {0.45f, 0.4f, 0.25f, 0.05f, -0.15f, -0.35f, -0.55f, -0.7f}},
}};

float median_of(std::vector<float> values) {
  if (values.empty()) return kNaN;
  const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
  std::nth_element(values.begin(), middle, values.end());
  return *middle;
}

}  // namespace

std::vector<float> relative_semitones(const std::vector<float>& pitch_hz, std::size_t reach) {
  const std::size_t n = pitch_hz.size();
  std::vector<float> log_pitch(n, kNaN);
  std::vector<std::size_t> voiced;
  for (std::size_t i = 0; i < n; ++i) {
    if (pitch_hz[i] > 0) {
      log_pitch[i] = 12.0f * std::log2(pitch_hz[i]);
      voiced.push_back(i);
    }
  }
  std::vector<float> out(n, kNaN);
  if (voiced.empty()) return out;
  std::vector<float> all;
  for (std::size_t i : voiced) all.push_back(log_pitch[i]);
  const float global = median_of(all);
  // Medians of windows around each voiced frame, computed every 25 frames and held between.
  constexpr std::size_t kStride = 25;
  constexpr std::size_t kFewest = 30;
  std::vector<float> window;
  float local = global;
  for (std::size_t k = 0; k < voiced.size(); ++k) {
    const std::size_t i = voiced[k];
    if (k % kStride == 0) {
      const std::size_t lo = i > reach ? i - reach : 0;
      const std::size_t hi = std::min(n, i + reach + 1);
      window.clear();
      auto first = std::lower_bound(voiced.begin(), voiced.end(), lo);
      for (auto it = first; it != voiced.end() && *it < hi; ++it) window.push_back(log_pitch[*it]);
      local = window.size() >= kFewest ? median_of(window) : global;
    }
    out[i] = log_pitch[i] - local;
  }
  return out;
}

PitchScale pitch_scale(const std::vector<float>& semitones) {
  std::vector<float> voiced;
  for (float value : semitones) {
    if (!std::isnan(value)) voiced.push_back(value);
  }
  PitchScale scale;
  if (voiced.size() < 10) {
    scale.range = kLeastRange;
    return scale;
  }
  std::sort(voiced.begin(), voiced.end());
  const float low = voiced[voiced.size() / 10];
  const float high = voiced[voiced.size() * 9 / 10];
  scale.range = std::clamp(high - low, kLeastRange, kMostRange);
  return scale;
}

std::vector<float> contour_of(const std::vector<float>& semitones, std::size_t begin,
                              std::size_t end, const PitchScale& scale) {
  end = std::min(end, semitones.size());
  std::vector<std::pair<float, float>> points;  // position, value
  std::vector<float> values;
  for (std::size_t i = begin; i < end; ++i) {
    if (!std::isnan(semitones[i])) values.push_back(semitones[i]);
  }
  const float middle = median_of(values);
  for (std::size_t i = begin; i < end; ++i) {
    if (std::isnan(semitones[i]) || std::abs(semitones[i] - middle) > kOctaveJump) continue;
    points.emplace_back(static_cast<float>(i - begin), semitones[i]);
  }
  if (points.size() < 4) return {};
  // Smooth by a running median of three, then sample kContourPoints evenly over the voiced part.
  std::vector<float> smooth(points.size());
  for (std::size_t k = 0; k < points.size(); ++k) {
    const float a = points[k > 0 ? k - 1 : k].second;
    const float b = points[k].second;
    const float c = points[k + 1 < points.size() ? k + 1 : k].second;
    smooth[k] = std::max(std::min(a, b), std::min(std::max(a, b), c));
  }
  std::vector<float> contour(kContourPoints);
  const float first = points.front().first;
  const float last = points.back().first;
  for (std::size_t p = 0; p < kContourPoints; ++p) {
    const float at = first + (last - first) * p / (kContourPoints - 1);
    std::size_t k = 0;
    while (k + 1 < points.size() && points[k + 1].first < at) ++k;
    float value = smooth[k];
    if (k + 1 < points.size() && points[k + 1].first > points[k].first) {
      const float t = (at - points[k].first) / (points[k + 1].first - points[k].first);
      value = smooth[k] + std::clamp(t, 0.0f, 1.0f) * (smooth[k + 1] - smooth[k]);
    }
    contour[p] = value / scale.range;
  }
  return contour;
}

int classify_contour(const std::vector<float>& contour) {
  if (contour.size() != kContourPoints) return 0;
  int best = 0;
  float best_cost = std::numeric_limits<float>::max();
  float mean = 0.0f;
  for (float point : contour) mean += point;
  mean /= kContourPoints;
  for (const ToneTemplate& candidate : kTemplates) {
    // Shape (both sides without their means), and the height somewhat.
    float template_mean = 0.0f;
    for (float point : candidate.shape) template_mean += point;
    template_mean /= kContourPoints;
    float cost = kLevelWeight * (mean - template_mean) * (mean - template_mean);
    for (std::size_t p = 0; p < kContourPoints; ++p) {
      const float difference = (contour[p] - mean) - (candidate.shape[p] - template_mean);
      cost += difference * difference / kContourPoints;
    }
    if (cost < best_cost) {
      best_cost = cost;
      best = candidate.tone;
    }
  }
  return best;
}

}  // namespace kestrix::server::speech
