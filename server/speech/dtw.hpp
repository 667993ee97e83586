// Dynamic time warping of the learner's frames against the model reading's.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "speech/features.hpp"

namespace kestrix::server::speech {

// (learner row, reference row) pairs, monotone, from (0, 0) to (last, last).
using WarpPath = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

// Symmetric DTW (diagonal steps weigh the distance twice). Long inputs are aligned first on rows
// averaged 8 at a time, then exactly within a band around that coarse path, so that time and
// memory grow with the length rather than its square. Empty input gives an empty path.
WarpPath align(const FeatureMatrix& learner, const FeatureMatrix& reference);

}  // namespace kestrix::server::speech
