// The speech filter's two forms give the same bits: the one the processor
// runs (eight samples at a time where it has AVX2) and the one tap a pass
// form every other processor runs, against each sample summed tap by tap.
#include "telephony/voice/fir_filter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace telephony {
namespace {

uint32_t Bits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, sizeof u);
  return u;
}

// Each sample's sum in the order of the taps, each product rounded.
std::vector<float> Reference(const std::vector<float>& taps, const std::vector<float>& in,
                             size_t n) {
  std::vector<float> out(n);
  for (size_t i = 0; i < n; ++i) {
    float sum = 0.0f;
    for (size_t k = 0; k < taps.size(); ++k) {
      volatile float product = taps[k] * in[i + k];
      sum += product;
    }
    out[i] = sum;
  }
  return out;
}

struct FilterCase {
  const char* label;
  size_t taps;
  size_t samples;
};

TEST(FirFilterTest, BothFormsGiveTheBitsOfTheTapByTapSum) {
  const FilterCase cases[] = {
      {"no samples", 5, 0}, {"fewer samples than a vector", 7, 3},
      {"one vector", 4, 8}, {"vectors and a tail", 31, 8 * 9 + 5},
      {"one tap", 1, 17},   {"long filter, speech-like", 64, 1000},
  };
  std::mt19937 random(7);
  std::uniform_real_distribution<float> value(-40000.0f, 40000.0f);
  for (const FilterCase& c : cases) {
    SCOPED_TRACE(c.label);
    std::vector<float> taps(c.taps), in(c.samples + c.taps - 1);
    for (float& t : taps) t = value(random) / 40000.0f;
    for (float& s : in) s = value(random);
    // Values that round differently under a fused multiply-add or
    // another order of the sum.
    if (!in.empty()) in[0] = 32767.0f;
    if (in.size() > 3) in[3] = std::numeric_limits<float>::denorm_min();
    const std::vector<float> want = Reference(taps, in, c.samples);

    std::vector<float> plain(c.samples, -1.0f);
    ApplyFirFilterOneTapAPass(taps, in.data(), plain);
    std::vector<float> chosen(c.samples, -1.0f);
    ApplyFirFilter(taps, in.data(), chosen);
    std::vector<float> wide(c.samples, -1.0f);
    if (FirFilterHasAvx2()) ApplyFirFilterEightAtATime(taps, in.data(), wide);
    for (size_t i = 0; i < c.samples; ++i) {
      EXPECT_EQ(Bits(plain[i]), Bits(want[i])) << "one tap a pass, sample " << i;
      EXPECT_EQ(Bits(chosen[i]), Bits(want[i])) << "the processor's form, sample " << i;
      if (FirFilterHasAvx2()) {
        EXPECT_EQ(Bits(wide[i]), Bits(want[i])) << "eight at a time, sample " << i;
      }
    }
  }
}

}  // namespace
}  // namespace telephony
