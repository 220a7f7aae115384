// A finite impulse response filter over float samples, the same to the bit
// on every processor: out[i] is the sum, from 0 in single precision, of
// taps[k] * in[i + k] for k in order, each product rounded before it is
// added (no fused multiply-add: this file is built without contraction).
// Where the processor has AVX2 (asked once, at the first call) the sums are
// made eight samples at a time with those same operations; else one tap at
// a time over all samples.
//
// Thread-safe: no state but the processor's answer.
#ifndef VTTEL_TELEPHONY_VOICE_FIR_FILTER_H_
#define VTTEL_TELEPHONY_VOICE_FIR_FILTER_H_

#include <cstddef>
#include <span>

namespace telephony {

// Fills out with the filtered samples.
// REQUIRES: in holds out.size() + taps.size() - 1 samples.
void ApplyFirFilter(std::span<const float> taps, const float* in, std::span<float> out);

// The two forms ApplyFirFilter chooses between, for the tests that hold
// them to the same bits. The eight-at-a-time form only where
// FirFilterHasAvx2().
void ApplyFirFilterOneTapAPass(std::span<const float> taps, const float* in, std::span<float> out);
void ApplyFirFilterEightAtATime(std::span<const float> taps, const float* in, std::span<float> out);
bool FirFilterHasAvx2();

}  // namespace telephony

#endif  // VTTEL_TELEPHONY_VOICE_FIR_FILTER_H_
