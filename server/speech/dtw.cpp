/*
 * Aligns two feature matrices by symmetric dynamic time warping. align_in_band fills a cumulative
 * cost table only over a band of allowed columns per learner row, then traces the cheapest path
 * back from the last cell. Small inputs get a band covering every column. Larger ones are averaged
 * eight rows at a time and aligned fully at that coarse scale; band_around widens the coarse path
 * into a fine band, and the exact pass runs inside it. The band must hold (0, 0) and the last cell
 * and stay connected, or the final cost stays infinite and alignment throws.
 */
#include "speech/dtw.hpp"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <stdexcept>

namespace kestrix::server::speech {
namespace {

constexpr std::size_t kCoarseFactor = 8;
constexpr std::size_t kBandRadius = 2;          // coarse rows and columns around the path
// 2,000 rows against 2,000 rows is exactly 4,000,000 cells and is still aligned in full; one row
// more on either side takes the coarse-then-banded route.
constexpr std::size_t kFullCells = 4'000'000;   // below this, no coarse pass is needed
constexpr std::size_t kMaxCells = 400'000'000;  // refuse what no answer needs
constexpr float kInfinity = std::numeric_limits<float>::infinity();

// Records which neighbour gave each cell its best cost. kFromLearner is the cell one learner row
// up and kFromReference the cell one column to the left; the backtrack follows these.
enum Step : std::uint8_t { kDiagonal, kFromLearner, kFromReference };

// Columns [lo, hi) allowed in each learner row, lo and hi non-decreasing.
struct Band {
  std::vector<std::size_t> lo;
  std::vector<std::size_t> hi;
};

WarpPath align_in_band(const FeatureMatrix& a, const FeatureMatrix& b, const Band& band) {
  const std::size_t n = a.rows;
  // Row i's cells start at offset[i] in flat storage, so memory grows with the band's area rather
  // than rows × columns; a row banded [3, 7) takes 4 slots.
  std::vector<std::size_t> offset(n + 1, 0);
  for (std::size_t i = 0; i < n; ++i) offset[i + 1] = offset[i] + (band.hi[i] - band.lo[i]);
  if (offset[n] > kMaxCells) throw std::length_error("alignment too large");
  std::vector<float> cost(offset[n], kInfinity);
  std::vector<std::uint8_t> step(offset[n], kDiagonal);
  auto cost_at = [&](std::size_t i, std::size_t j) {
    return j >= band.lo[i] && j < band.hi[i] ? cost[offset[i] + j - band.lo[i]] : kInfinity;
  };
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = band.lo[i]; j < band.hi[i]; ++j) {
      const float d = row_distance(a.row(i), b.row(j), a.dims);
      float best;
      Step how = kDiagonal;
      if (i == 0 && j == 0) {
        best = 2 * d;
      } else {
        // Diagonal moves add the distance twice and single moves once, so paths of different
        // shapes stay comparable. On ties the diagonal wins, then the learner step.
        const float diagonal = i > 0 && j > 0 ? cost_at(i - 1, j - 1) + 2 * d : kInfinity;
        const float up = i > 0 ? cost_at(i - 1, j) + d : kInfinity;
        const float left = j > 0 ? cost[offset[i] + j - 1 - band.lo[i]] + d : kInfinity;
        best = diagonal;
        if (j == band.lo[i]) {
          // The cell to the left lies outside the band.
          best = std::min(diagonal, up);
          how = up < diagonal ? kFromLearner : kDiagonal;
        } else {
          best = std::min({diagonal, up, left});
          how = best == diagonal ? kDiagonal : best == up ? kFromLearner : kFromReference;
        }
      }
      cost[offset[i] + j - band.lo[i]] = best;
      step[offset[i] + j - band.lo[i]] = how;
    }
  }
  WarpPath path;
  std::size_t i = n - 1;
  std::size_t j = b.rows - 1;
  // Reached when the band misses (0, 0) or the last cell, or has a gap, so no finite path leads to
  // the end.
  if (cost_at(i, j) == kInfinity) throw std::logic_error("alignment band is not connected");
  while (true) {
    path.emplace_back(static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(j));
    if (i == 0 && j == 0) break;
    const auto how = static_cast<Step>(step[offset[i] + j - band.lo[i]]);
    if (i == 0) {
      --j;
    } else if (j == 0) {
      --i;
    } else if (how == kDiagonal) {
      --i, --j;
    } else if (how == kFromLearner) {
      --i;
    } else {
      --j;
    }
  }
  std::reverse(path.begin(), path.end());
  return path;
}

Band full_band(std::size_t rows, std::size_t columns) {
  return Band{std::vector<std::size_t>(rows, 0), std::vector<std::size_t>(rows, columns)};
}

FeatureMatrix averaged(const FeatureMatrix& m, std::size_t factor) {
  FeatureMatrix out;
  out.dims = m.dims;
  // Rows round up: 20 rows with factor 8 give 3 coarse rows, the last being the mean of only 4
  // input rows, hence the per-row count below.
  out.rows = (m.rows + factor - 1) / factor;
  out.values.assign(out.rows * out.dims, 0.0f);
  for (std::size_t i = 0; i < m.rows; ++i) {
    for (std::size_t d = 0; d < m.dims; ++d) out.row(i / factor)[d] += m.row(i)[d];
  }
  for (std::size_t r = 0; r < out.rows; ++r) {
    const std::size_t count = std::min(factor, m.rows - r * factor);
    for (std::size_t d = 0; d < m.dims; ++d) out.row(r)[d] /= static_cast<float>(count);
  }
  return out;
}

// The fine band: every fine cell whose coarse cell lies within kBandRadius of the coarse path.
Band band_around(const WarpPath& coarse, std::size_t rows, std::size_t columns) {
  const std::size_t coarse_rows = (rows + kCoarseFactor - 1) / kCoarseFactor;
  std::vector<std::size_t> coarse_lo(coarse_rows, std::numeric_limits<std::size_t>::max());
  std::vector<std::size_t> coarse_hi(coarse_rows, 0);
  // Each coarse path cell widens by kBandRadius both ways. Cell (3, 5) opens coarse rows 1 to 5 at
  // coarse columns 3 to 7; after scaling, fine rows 8 to 47 may use columns 24 to 63.
  for (auto [ci, cj] : coarse) {
    const std::size_t first_row = ci >= kBandRadius ? ci - kBandRadius : 0;
    const std::size_t last_row =
        std::min(coarse_rows - 1, static_cast<std::size_t>(ci) + kBandRadius);
    const std::size_t lo = cj >= kBandRadius ? cj - kBandRadius : 0;
    const std::size_t hi = cj + kBandRadius + 1;
    for (std::size_t r = first_row; r <= last_row; ++r) {
      coarse_lo[r] = std::min(coarse_lo[r], lo);
      coarse_hi[r] = std::max(coarse_hi[r], hi);
    }
  }
  Band band;
  band.lo.resize(rows);
  band.hi.resize(rows);
  for (std::size_t i = 0; i < rows; ++i) {
    const std::size_t r = i / kCoarseFactor;
    band.lo[i] = std::min(columns - 1, coarse_lo[r] * kCoarseFactor);
    band.hi[i] = std::min(columns, coarse_hi[r] * kCoarseFactor);
  }
  // Pinning row 0 to column 0 and the last row to the last column puts both ends of the path
  // inside the band.
  band.lo.front() = 0;
  band.hi.back() = columns;
  // Keep the band monotone and connected: each row starts no later than the previous row's end.
  for (std::size_t i = 1; i < rows; ++i) band.lo[i] = std::max(band.lo[i], band.lo[i - 1]);
  for (std::size_t i = rows - 1; i-- > 0;) band.hi[i] = std::min(band.hi[i], band.hi[i + 1]);
  // Each row's start is pulled back to the previous row's last column, so a diagonal or vertical
  // step always links them, and no row is left empty.
  for (std::size_t i = 1; i < rows; ++i) {
    band.lo[i] = std::min(band.lo[i], band.hi[i - 1] - 1);
    band.hi[i] = std::max(band.hi[i], band.lo[i] + 1);
  }
  return band;
}

}  // namespace

WarpPath align(const FeatureMatrix& learner, const FeatureMatrix& reference) {
  if (learner.rows == 0 || reference.rows == 0) return {};
  if (learner.dims != reference.dims) throw std::invalid_argument("feature sizes differ");
  if (learner.rows * reference.rows <= kFullCells) {
    return align_in_band(learner, reference, full_band(learner.rows, reference.rows));
  }
  const FeatureMatrix coarse_learner = averaged(learner, kCoarseFactor);
  const FeatureMatrix coarse_reference = averaged(reference, kCoarseFactor);
  const WarpPath coarse = align_in_band(coarse_learner, coarse_reference,
                                        full_band(coarse_learner.rows, coarse_reference.rows));
  return align_in_band(learner, reference, band_around(coarse, learner.rows, reference.rows));
}

}  // namespace kestrix::server::speech
