// Voice-activity detection on frame energies: which 10 ms frames hold speech.
#pragma once

#include <cstddef>
#include <vector>

namespace kestrix::server::speech {

struct Segment {
  std::size_t begin = 0;  // first frame
  std::size_t end = 0;    // one past the last frame
};

// Speech where the energy stands well above the recording's own noise floor (its quiet
// percentile), with short gaps (stop closures) bridged and blips dropped. A recording without a
// clear difference between floor and peaks, or below -50 dBFS throughout, has no speech.
std::vector<bool> speech_frames(const std::vector<float>& energy_db);

// The runs of speech frames.
std::vector<Segment> speech_segments(const std::vector<bool>& speech);

}  // namespace kestrix::server::speech

namespace kestrix::server::speech {

// Syllable nuclei: peaks of the smoothed energy over voiced speech frames (`voiced` marks frames
// with a pitch), each rising at least 2 dB above the dips around it.
std::size_t syllable_nuclei(const std::vector<float>& energy_db, const std::vector<bool>& voiced);

}  // namespace kestrix::server::speech
