#include "speech/vad.hpp"

#include <algorithm>

namespace kestrix::server::speech {
namespace {

constexpr float kQuietestPeak = -50.0f;    // dBFS: quieter than this is no speech at all
constexpr float kLeastContrast = 12.0f;    // dB between noise floor and speech peaks
constexpr float kFloorToThreshold = 0.2f;  // share of the floor-to-peak range
constexpr float kBelowPeak = 45.0f;        // dB: a threshold never lies lower under the peak
constexpr std::size_t kBridgedGap = 8;     // frames: closures inside a word are shorter
constexpr std::size_t kShortestRun = 5;    // frames: clicks are shorter

float percentile(std::vector<float> values, double share) {
  const auto at = static_cast<std::size_t>(share * (values.size() - 1));
  std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(at), values.end());
  return values[at];
}

}  // namespace

std::vector<bool> speech_frames(const std::vector<float>& energy_db) {
  std::vector<bool> speech(energy_db.size(), false);
  if (energy_db.empty()) return speech;
  const float floor = percentile(energy_db, 0.10);
  const float peak = percentile(energy_db, 0.97);
  if (peak < kQuietestPeak || peak - floor < kLeastContrast) return speech;
  const float threshold = std::max(floor + kFloorToThreshold * (peak - floor), peak - kBelowPeak);
  for (std::size_t i = 0; i < energy_db.size(); ++i) speech[i] = energy_db[i] > threshold;

  // Bridge short gaps between speech, then drop short runs.
  auto segments = speech_segments(speech);
  for (std::size_t k = 1; k < segments.size(); ++k) {
    if (segments[k].begin - segments[k - 1].end <= kBridgedGap) {
      std::fill(speech.begin() + static_cast<std::ptrdiff_t>(segments[k - 1].end),
                speech.begin() + static_cast<std::ptrdiff_t>(segments[k].begin), true);
    }
  }
  for (const Segment& segment : speech_segments(speech)) {
    if (segment.end - segment.begin < kShortestRun) {
      std::fill(speech.begin() + static_cast<std::ptrdiff_t>(segment.begin),
                speech.begin() + static_cast<std::ptrdiff_t>(segment.end), false);
    }
  }
  return speech;
}

std::vector<Segment> speech_segments(const std::vector<bool>& speech) {
  std::vector<Segment> segments;
  for (std::size_t i = 0; i < speech.size();) {
    if (!speech[i]) {
      ++i;
      continue;
    }
    Segment segment{i, i};
    while (i < speech.size() && speech[i]) ++i;
    segment.end = i;
    segments.push_back(segment);
  }
  return segments;
}

}  // namespace kestrix::server::speech

namespace kestrix::server::speech {

std::size_t syllable_nuclei(const std::vector<float>& energy_db, const std::vector<bool>& voiced) {
  constexpr float kProminence = 2.0f;  // dB
  constexpr std::size_t kReach = 3;    // frames each side in the smoothing
  const std::size_t n = std::min(energy_db.size(), voiced.size());
  std::vector<float> smooth(n, -120.0f);
  for (std::size_t i = 0; i < n; ++i) {
    if (!voiced[i]) continue;
    float sum = 0;
    std::size_t count = 0;
    for (std::size_t k = i >= kReach ? i - kReach : 0; k < std::min(n, i + kReach + 1); ++k) {
      sum += energy_db[k];
      ++count;
    }
    smooth[i] = sum / static_cast<float>(count);
  }
  // Walk up to each peak and down to each dip; a peak counts when it rose and falls enough.
  std::size_t nuclei = 0;
  if (n == 0) return 0;
  float dip = smooth[0];
  float peak = smooth[0];
  bool rising = true;
  for (std::size_t i = 1; i < n; ++i) {
    const float value = smooth[i];
    if (rising) {
      if (value < dip && peak - dip < kProminence) dip = peak = value;
      peak = std::max(peak, value);
      if (peak - dip >= kProminence && peak - value >= kProminence) {
        ++nuclei;
        rising = false;
        dip = value;
      }
    } else {
      dip = std::min(dip, value);
      if (value - dip >= kProminence) {
        rising = true;
        peak = value;
      }
    }
  }
  if (rising && peak - dip >= kProminence) ++nuclei;
  return nuclei;
}

}  // namespace kestrix::server::speech
