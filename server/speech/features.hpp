// Short-time features of 16 kHz audio: 10 ms frames of 13 MFCCs and their deltas, and each
// frame's energy.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace kestrix::server::speech {

inline constexpr std::size_t kHop = 160;     // 10 ms
inline constexpr std::size_t kWindow = 400;  // 25 ms

// Rows of `dims` values, one row per frame.
struct FeatureMatrix {
  std::size_t rows = 0;
  std::size_t dims = 0;
  std::vector<float> values;
  const float* row(std::size_t i) const { return values.data() + i * dims; }
  float* row(std::size_t i) { return values.data() + i * dims; }
};

struct Features {
  FeatureMatrix mfcc;            // 26 values a frame: c0–c12 and their deltas
  std::vector<float> energy_db;  // frame energy in dB below full scale
};

// Frame i covers samples [i·kHop, i·kHop + kWindow).
std::size_t frame_count(std::size_t samples);

Features analyse(std::span<const std::int16_t> samples);

// The rows marked in `keep`, mean- and variance-normalised over themselves (so that voice,
// microphone and loudness differences cancel out), in order.
FeatureMatrix normalised_rows(const FeatureMatrix& features, const std::vector<bool>& keep);

// Squared Euclidean distance of two rows of `dims` values.
float row_distance(const float* a, const float* b, std::size_t dims);

}  // namespace kestrix::server::speech
