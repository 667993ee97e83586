// Fundamental frequency by YIN (de Cheveigné and Kawahara, 2002) on 10 ms frames.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace kestrix::server::speech {

inline constexpr float kLowestPitch = 60.0f;    // Hz
inline constexpr float kHighestPitch = 500.0f;  // Hz

// F0 in Hz of each frame marked in `wanted` (frame i as in features.hpp), 0 where unvoiced or not
// wanted.
std::vector<float> track_pitch(std::span<const std::int16_t> samples,
                               const std::vector<bool>& wanted);

}  // namespace kestrix::server::speech
