/*
 * Estimates pitch with YIN for the feature frames marked in wanted. Each frame's correlation comes
 * from one FFT cross-correlation of a 25 ms head against a longer segment. Prefix sums of squares
 * supply the energies at every lag, and together these give YIN's cumulative mean normalised
 * difference. The first dip below 0.15 is followed to its bottom, or else the lowest value is
 * used. A dip above 0.35 means no pitch, and the chosen lag is refined by parabolic interpolation.
 * Frames that are not wanted, silent, unvoiced or too near the end are left at 0 Hz.
 */
#include "speech/pitch.hpp"

#include <algorithm>
#include <cmath>
#include <complex>

#include "speech/evaluator.hpp"
#include "speech/features.hpp"
#include "speech/fft.hpp"

namespace kestrix::server::speech {
namespace {

constexpr std::size_t kIntegration = 400;  // YIN's window W, 25 ms
constexpr std::size_t kFftSize = 1024;
constexpr float kThreshold = 0.15f;  // YIN's absolute threshold
constexpr float kUnvoiced = 0.35f;   // a best dip above this is no periodicity
constexpr float kSilentDb = -55.0f;

// A lag is samples per period, sample rate / frequency, so the highest pitch gives the shortest
// lag.
const std::size_t kShortestLag = static_cast<std::size_t>(kSampleRate / kHighestPitch);
const std::size_t kLongestLag = static_cast<std::size_t>(kSampleRate / kLowestPitch);

}  // namespace

std::vector<float> track_pitch(std::span<const std::int16_t> samples,
                               const std::vector<bool>& wanted) {
  // The result always has wanted.size() entries; entries past the audio's frames stay 0.
  const std::size_t frames = std::min(wanted.size(), frame_count(samples.size()));
  std::vector<float> pitch(wanted.size(), 0.0f);
  RealFft fft(kFftSize);
  std::vector<float> head(kFftSize);
  std::vector<float> segment(kFftSize);
  std::vector<std::complex<float>> head_bins(kFftSize / 2 + 1);
  std::vector<std::complex<float>> segment_bins(kFftSize / 2 + 1);
  std::vector<float> correlation(kFftSize);
  // squares[n] is the sum of the first n squared samples, so any window's energy is a difference
  // of two entries.
  std::vector<double> squares(kIntegration + kLongestLag + 1);
  std::vector<float> cmnd(kLongestLag + 1);
  const std::size_t span = kIntegration + kLongestLag;

  for (std::size_t i = 0; i < frames; ++i) {
    if (!wanted[i]) continue;
    // Centre the analysis on the feature frame's centre.
    const std::size_t centre = i * kHop + kWindow / 2;
    // Near the start the window cannot be centred, so it begins at sample 0 instead.
    const std::size_t start = centre > span / 2 ? centre - span / 2 : 0;
    // Frames whose span would run past the samples are skipped and keep 0.
    if (start + span > samples.size()) continue;
    std::fill(head.begin(), head.end(), 0.0f);
    std::fill(segment.begin(), segment.end(), 0.0f);
    squares[0] = 0.0;
    for (std::size_t n = 0; n < span; ++n) {
      const float x = samples[start + n] / 32768.0f;
      segment[n] = x;
      if (n < kIntegration) head[n] = x;
      squares[n + 1] = squares[n] + static_cast<double>(x) * x;
    }
    const double energy = squares[kIntegration];
    // Frames whose head has a mean power below −55 dB are treated as silence and get no pitch.
    if (10.0 * std::log10(energy / kIntegration + 1e-12) < kSilentDb) continue;
    fft.forward(head.data(), head_bins.data());
    fft.forward(segment.data(), segment_bins.data());
    for (std::size_t k = 0; k < head_bins.size(); ++k) {
      // Multiplying the conjugated head spectrum by the segment spectrum gives, after the inverse,
      // correlation[τ] = Σ head[n]·segment[n+τ].
      head_bins[k] = std::conj(head_bins[k]) * segment_bins[k];
    }
    fft.inverse(head_bins.data(), correlation.data());

    // Cumulative mean normalised difference d'(τ).
    double running = 0.0;
    cmnd[0] = 1.0f;
    for (std::size_t lag = 1; lag <= kLongestLag; ++lag) {
      const double shifted = squares[lag + kIntegration] - squares[lag];
      // YIN's difference d(τ) = head energy + shifted energy − 2·correlation, clamped at 0 against
      // rounding.
      const double difference = std::max(0.0, energy + shifted - 2.0 * correlation[lag]);
      running += difference;
      // d'(τ) = d(τ)·τ / Σ_{j≤τ} d(j); d'(0) is 1 by definition.
      cmnd[lag] = running > 0 ? static_cast<float>(difference * lag / running) : 1.0f;
    }
    std::size_t best = 0;
    for (std::size_t lag = kShortestLag; lag < kLongestLag; ++lag) {
      if (cmnd[lag] < kThreshold) {
        while (lag + 1 < kLongestLag && cmnd[lag + 1] < cmnd[lag]) ++lag;
        best = lag;
        break;
      }
    }
    if (best == 0) {
      // The search excludes cmnd's last entry, matching the scan's range [kShortestLag,
      // kLongestLag).
      best = static_cast<std::size_t>(
          std::min_element(cmnd.begin() + static_cast<std::ptrdiff_t>(kShortestLag),
                           cmnd.end() - 1) -
          cmnd.begin());
    }
    if (cmnd[best] > kUnvoiced) continue;
    // Parabolic interpolation of the dip.
    double lag = static_cast<double>(best);
    if (best > kShortestLag && best + 1 < kLongestLag) {
      const double a = cmnd[best - 1];
      const double b = cmnd[best];
      const double c = cmnd[best + 1];
      const double curvature = a - 2 * b + c;
      // This moves the lag to the vertex of the parabola through the three points. For a = 0.2, b
      // = 0.1 and c = 0.3 at lag 100, curvature is 0.3 and the shift is −0.167, giving 16000 /
      // 99.83 ≈ 160.3 Hz.
      if (curvature > 0) lag += 0.5 * (a - c) / curvature;
    }
    pitch[i] = static_cast<float>(kSampleRate / lag);
  }
  return pitch;
}

}  // namespace kestrix::server::speech
