#include "telephony/voice/fir_filter.h"

#include <immintrin.h>

#include <algorithm>

namespace telephony {
namespace {

// One sample: the sum of the products in the order of the taps.
float FilteredSample(std::span<const float> taps, const float* in) {
  float sum = 0.0f;
  for (size_t k = 0; k < taps.size(); ++k) sum += taps[k] * in[k];
  return sum;
}

// One pass per tap over all samples.
void FilterPlain(std::span<const float> taps, const float* in, std::span<float> out) {
  std::fill(out.begin(), out.end(), 0.0f);
  for (size_t k = 0; k < taps.size(); ++k) {
    const float tap = taps[k];
    const float* from = in + k;
    for (size_t i = 0; i < out.size(); ++i) out[i] += tap * from[i];
  }
}

// Eight samples at a time, each sum kept in a register over all taps; the
// samples left after the last eight one by one.
__attribute__((target("avx2"))) void FilterAvx2(std::span<const float> taps, const float* in,
                                                std::span<float> out) {
  constexpr size_t kLanes = 8;
  size_t i = 0;
  for (; i + kLanes <= out.size(); i += kLanes) {
    __m256 sum = _mm256_setzero_ps();
    for (size_t k = 0; k < taps.size(); ++k) {
      sum = _mm256_add_ps(sum, _mm256_mul_ps(_mm256_set1_ps(taps[k]), _mm256_loadu_ps(in + i + k)));
    }
    _mm256_storeu_ps(out.data() + i, sum);
  }
  for (; i < out.size(); ++i) out[i] = FilteredSample(taps, in + i);
}

}  // namespace

bool FirFilterHasAvx2() {
  static const bool kAvx2 = __builtin_cpu_supports("avx2");
  return kAvx2;
}

void ApplyFirFilterOneTapAPass(std::span<const float> taps, const float* in, std::span<float> out) {
  FilterPlain(taps, in, out);
}

void ApplyFirFilterEightAtATime(std::span<const float> taps, const float* in,
                                std::span<float> out) {
  FilterAvx2(taps, in, out);
}

void ApplyFirFilter(std::span<const float> taps, const float* in, std::span<float> out) {
  if (FirFilterHasAvx2()) {
    FilterAvx2(taps, in, out);
  } else {
    FilterPlain(taps, in, out);
  }
}

}  // namespace telephony
