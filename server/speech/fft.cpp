/*
 * Wraps FFTW single-precision real transforms. One process-wide map keeps a forward and an inverse
 * plan for each size, made under planner_mutex. Each RealFft looks up the plans for its size and
 * runs them on its own buffers through FFTW's new-array execute calls.
 */
#include "speech/fft.hpp"

#include <fftw3.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <utility>

namespace kestrix::server::speech {
namespace {

std::mutex planner_mutex;

// Plans live as long as the process; sizes are a handful of constants.
std::pair<fftwf_plan, fftwf_plan> plans_for(std::size_t size) {
  // Entries are never removed, so the plan handles each RealFft copies stay valid for the life of
  // the process.
  static std::map<std::size_t, std::pair<fftwf_plan, fftwf_plan>> plans;
  std::lock_guard lock(planner_mutex);
  auto& entry = plans[size];
  if (entry.first == nullptr) {
    // These buffers are only for planning. FFTW_UNALIGNED lets the plans run later on other arrays
    // whose alignment may differ.
    std::vector<float> real(size);
    std::vector<fftwf_complex> bins(size / 2 + 1);
    const int n = static_cast<int>(size);
    entry.first =
        fftwf_plan_dft_r2c_1d(n, real.data(), bins.data(), FFTW_ESTIMATE | FFTW_UNALIGNED);
    // FFTW_DESTROY_INPUT lets the inverse overwrite its input, so inverse copies the caller's bins
    // into bins_ first.
    entry.second = fftwf_plan_dft_c2r_1d(n, bins.data(), real.data(),
                                         FFTW_ESTIMATE | FFTW_UNALIGNED | FFTW_DESTROY_INPUT);
  }
  return entry;
}

}  // namespace

RealFft::RealFft(std::size_t size) : size_(size), real_(size), bins_(size / 2 + 1) {
  auto [forward, inverse] = plans_for(size);
  forward_plan_ = forward;
  inverse_plan_ = inverse;
}

void RealFft::forward(const float* in, std::complex<float>* out) {
  std::copy(in, in + size_, real_.begin());
  fftwf_execute_dft_r2c(static_cast<fftwf_plan>(forward_plan_), real_.data(),
                        reinterpret_cast<fftwf_complex*>(out));
}

void RealFft::inverse(const std::complex<float>* in, float* out) {
  std::copy(in, in + bins_.size(), bins_.begin());
  fftwf_execute_dft_c2r(static_cast<fftwf_plan>(inverse_plan_),
                        reinterpret_cast<fftwf_complex*>(bins_.data()), out);
  const float scale = 1.0f / static_cast<float>(size_);
  // FFTW's inverse is unnormalised; scaling by 1/size makes inverse(forward(x)) return x.
  for (std::size_t k = 0; k < size_; ++k) out[k] *= scale;
}

void RealFft::power(const float* in, float* out) {
  // The spectrum goes into bins_, so power overwrites whatever an earlier forward or inverse left
  // there.
  forward(in, bins_.data());
  for (std::size_t k = 0; k < bins_.size(); ++k) out[k] = std::norm(bins_[k]);
}

}  // namespace kestrix::server::speech
