// Real-input FFTs through FFTW, shared by the features and the pitch tracker.
#pragma once

#include <complex>
#include <cstddef>
#include <vector>

namespace kestrix::server::speech {

// A forward and inverse transform of one size. Plans are made once per size under a lock (FFTW's
// planner is not thread-safe); executing them is, so each caller keeps its own buffers.
class RealFft {
 public:
  explicit RealFft(std::size_t size);
  std::size_t size() const { return size_; }
  // size real values → size/2+1 complex bins.
  void forward(const float* in, std::complex<float>* out);
  // size/2+1 bins → size real values, scaled by 1/size.
  void inverse(const std::complex<float>* in, float* out);
  // |X(k)|² of size real values.
  void power(const float* in, float* out);

 private:
  std::size_t size_;
  void* forward_plan_;
  void* inverse_plan_;
  std::vector<float> real_;
  std::vector<std::complex<float>> bins_;
};

}  // namespace kestrix::server::speech
