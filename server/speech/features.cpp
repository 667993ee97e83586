/*
 * Turns 16 kHz PCM into per-frame features and compares them. analyse cuts the samples into
 * kWindow frames every kHop samples, pre-emphasises and Hamming-windows each one, takes a
 * 512-point power spectrum, pools it into 40 triangular mel bands between 60 and 7600 Hz, logs
 * them and applies a DCT to get 13 cepstra, then fills the other 13 columns with deltas. The
 * window, mel weights and DCT basis are built once by tables() and shared read-only by every call.
 * normalised_rows then picks frames and z-scores each dimension over them, and row_distance
 * compares two such rows.
 */
#include "speech/features.hpp"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <numbers>

#include "speech/evaluator.hpp"
#include "speech/fft.hpp"

namespace kestrix::server::speech {
namespace {

// 512 is the smallest power of two above kWindow (400), so each frame is zero-padded by 112
// samples before the transform.
constexpr std::size_t kFftSize = 512;
constexpr std::size_t kBins = kFftSize / 2 + 1;
constexpr std::size_t kMelBands = 40;
constexpr std::size_t kCepstra = 13;
// Each row holds 13 cepstra followed by their 13 deltas.
constexpr std::size_t kDims = 2 * kCepstra;
constexpr double kMelLow = 60.0;
constexpr double kMelHigh = 7600.0;
constexpr int kDeltaReach = 2;

double hz_to_mel(double hz) { return 2595.0 * std::log10(1.0 + hz / 700.0); }
double mel_to_hz(double mel) { return 700.0 * (std::pow(10.0, mel / 2595.0) - 1.0); }

// Derived only from the constants, so the same for every call.
struct Tables {
  std::vector<float> window;            // Hamming
  std::vector<std::vector<float>> mel;  // per band, weights over the bins
  std::vector<std::size_t> mel_first;   // first bin of each band
  std::vector<float> dct;               // kCepstra × kMelBands
};

// A function-local static is initialised once even when several threads make the first call
// together, so analyse needs no lock of its own.
const Tables& tables() {
  static const Tables built = [] {
    Tables t;
    t.window.resize(kWindow);
    for (std::size_t n = 0; n < kWindow; ++n) {
      t.window[n] =
          static_cast<float>(0.54 - 0.46 * std::cos(2 * std::numbers::pi * n / (kWindow - 1)));
    }
    const double low = hz_to_mel(kMelLow);
    const double high = hz_to_mel(kMelHigh);
    std::vector<double> edges(kMelBands + 2);
    for (std::size_t b = 0; b < edges.size(); ++b) {
      // Band edges are spaced evenly in mel, then converted to FFT bin units, Hz × 512 / 16000: 60
      // Hz becomes bin 1.92 and 7600 Hz bin 243.2.
      edges[b] = mel_to_hz(low + (high - low) * b / (kMelBands + 1)) * kFftSize / kSampleRate;
    }
    for (std::size_t b = 0; b < kMelBands; ++b) {
      const auto first = static_cast<std::size_t>(std::ceil(edges[b]));
      // A band covers the whole bins strictly inside its two outer edges; the clamp keeps the last
      // index within the 257 bins.
      const auto last = std::min(kBins - 1, static_cast<std::size_t>(std::floor(edges[b + 2])));
      std::vector<float> weights;
      for (std::size_t k = first; k <= last; ++k) {
        // The weight rises from 0 at the lower edge to 1 at the centre edge, then falls back to 0
        // at the upper edge; max(0, w) removes any small negative values.
        const double w = k < edges[b + 1] ? (k - edges[b]) / (edges[b + 1] - edges[b])
                                          : (edges[b + 2] - k) / (edges[b + 2] - edges[b + 1]);
        weights.push_back(static_cast<float>(std::max(0.0, w)));
      }
      t.mel.push_back(std::move(weights));
      t.mel_first.push_back(first);
    }
    t.dct.resize(kCepstra * kMelBands);
    for (std::size_t c = 0; c < kCepstra; ++c) {
      for (std::size_t b = 0; b < kMelBands; ++b) {
        // This is an unnormalised DCT-II basis, so cepstrum 0 is the plain sum of the 40 log band
        // energies.
        t.dct[c * kMelBands + b] =
            static_cast<float>(std::cos(std::numbers::pi * c * (b + 0.5) / kMelBands));
      }
    }
    return t;
  }();
  return built;
}

}  // namespace

std::size_t frame_count(std::size_t samples) {
  // A partial tail shorter than a hop adds no frame, but any nonempty input shorter than a window
  // gives one: 0 samples → 0 frames, 399 → 1, 560 → 2, 16000 → 98.
  return samples < kWindow ? (samples > 0 ? 1 : 0) : 1 + (samples - kWindow) / kHop;
}

Features analyse(std::span<const std::int16_t> samples) {
  const Tables& t = tables();
  const std::size_t frames = frame_count(samples.size());
  Features out;
  out.mfcc.rows = frames;
  out.mfcc.dims = kDims;
  out.mfcc.values.assign(frames * kDims, 0.0f);
  out.energy_db.assign(frames, -120.0f);

  RealFft fft(kFftSize);
  std::vector<float> frame(kFftSize);
  std::vector<float> power(kBins);
  std::vector<float> bands(kMelBands);
  for (std::size_t i = 0; i < frames; ++i) {
    const std::size_t start = i * kHop;
    std::fill(frame.begin(), frame.end(), 0.0f);
    double energy = 0.0;
    // Pre-emphasis continues from the sample just before the frame, so overlapping frames filter
    // alike; only frame 0 starts from 0.
    float previous = start > 0 ? samples[start - 1] / 32768.0f : 0.0f;
    // The last frame may run past the samples; whatever is missing stays zero.
    for (std::size_t n = 0; n < kWindow && start + n < samples.size(); ++n) {
      const float x = samples[start + n] / 32768.0f;
      energy += static_cast<double>(x) * x;
      frame[n] = (x - 0.97f * previous) * t.window[n];  // pre-emphasis, then the window
      previous = x;
    }
    // Energy comes from the raw samples, not the emphasised ones, and is always divided by the
    // full kWindow. The 1e-12 floor makes an all-zero frame −120 dB.
    out.energy_db[i] = static_cast<float>(10.0 * std::log10(energy / kWindow + 1e-12));
    fft.power(frame.data(), power.data());
    for (std::size_t b = 0; b < kMelBands; ++b) {
      double sum = 0.0;
      for (std::size_t k = 0; k < t.mel[b].size(); ++k)
        sum += t.mel[b][k] * power[t.mel_first[b] + k];
      // The 1e-10 floor keeps log finite for bands with no power.
      bands[b] = static_cast<float>(std::log(sum + 1e-10));
    }
    float* row = out.mfcc.row(i);
    for (std::size_t c = 0; c < kCepstra; ++c) {
      float sum = 0.0f;
      for (std::size_t b = 0; b < kMelBands; ++b) sum += t.dct[c * kMelBands + b] * bands[b];
      row[c] = sum;
    }
  }
  // Deltas by linear regression over ±kDeltaReach frames.
  constexpr float kNorm = 2.0f * (1 * 1 + 2 * 2);
  // This pass needs every frame's cepstra first, because it reads neighbours up to two frames
  // away. It writes only to columns 13–25, so it never changes what it reads.
  for (std::size_t i = 0; i < frames; ++i) {
    for (std::size_t c = 0; c < kCepstra; ++c) {
      float sum = 0.0f;
      for (int k = 1; k <= kDeltaReach; ++k) {
        // At the edges the nearest frame is repeated. With one frame, ahead and behind are both
        // frame 0 and every delta is 0.
        const std::size_t ahead = std::min(frames - 1, i + k);
        const std::size_t behind = i >= static_cast<std::size_t>(k) ? i - k : 0;
        sum += k * (out.mfcc.row(ahead)[c] - out.mfcc.row(behind)[c]);
      }
      out.mfcc.row(i)[kCepstra + c] = sum / kNorm;
    }
  }
  return out;
}

// Rows past keep.size() are dropped. If no row is kept, the result has 0 rows and no values but
// keeps dims.
FeatureMatrix normalised_rows(const FeatureMatrix& features, const std::vector<bool>& keep) {
  FeatureMatrix out;
  out.dims = features.dims;
  for (std::size_t i = 0; i < features.rows && i < keep.size(); ++i) {
    if (!keep[i]) continue;
    out.values.insert(out.values.end(), features.row(i), features.row(i) + features.dims);
    ++out.rows;
  }
  for (std::size_t d = 0; d < out.dims && out.rows > 0; ++d) {
    double sum = 0.0;
    double squares = 0.0;
    for (std::size_t i = 0; i < out.rows; ++i) {
      sum += out.row(i)[d];
      squares += static_cast<double>(out.row(i)[d]) * out.row(i)[d];
    }
    const double mean = sum / out.rows;
    // This is the population variance, floored at 1e-8, so a dimension that is constant over the
    // kept rows becomes all zeros instead of dividing by zero.
    const double deviation = std::sqrt(std::max(squares / out.rows - mean * mean, 1e-8));
    for (std::size_t i = 0; i < out.rows; ++i) {
      out.row(i)[d] = static_cast<float>((out.row(i)[d] - mean) / deviation);
    }
  }
  return out;
}

float row_distance(const float* a, const float* b, std::size_t dims) {
  float sum = 0.0f;
  for (std::size_t d = 0; d < dims; ++d) {
    const float difference = a[d] - b[d];
    sum += difference * difference;
  }
  return sum;
}

}  // namespace kestrix::server::speech
