// Tone contours: a syllable's F0 as a few points in units of the speaker's own pitch range, and
// the tone category that contour shows.
#pragma once

#include <cstddef>
#include <vector>

namespace kestrix::server::speech {

inline constexpr std::size_t kContourPoints = 8;

// The speaker's pitch: semitones relative to a median, and the spread of the voice.
struct PitchScale {
  float range = 0.0f;  // semitones between the 10th and 90th percentile of voiced frames
};

// Semitones of every voiced frame (F0 > 0) relative to the median of the voiced frames within
// ±`reach` frames (pitch falls over a sentence, so a local median); 0 Hz frames stay NaN.
std::vector<float> relative_semitones(const std::vector<float>& pitch_hz, std::size_t reach);

PitchScale pitch_scale(const std::vector<float>& semitones);

// kContourPoints points of the voiced frames in [begin, end), in units of the range, with octave
// errors dropped; empty when fewer than 4 frames are voiced.
std::vector<float> contour_of(const std::vector<float>& semitones, std::size_t begin,
                              std::size_t end, const PitchScale& scale);

// 1 level, 2 rising, 3 dipping or low, 4 falling; 0 when there is no contour.
int classify_contour(const std::vector<float>& contour);

}  // namespace kestrix::server::speech
