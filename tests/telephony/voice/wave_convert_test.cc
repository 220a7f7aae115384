// The converters of the sound-card player: the ADPCM decoder against a
// table computed by hand and against sox's decoder on speech, and the A-law
// conversion against the one A-law encoder on every 16-bit sample.
#include "telephony/voice/wave_convert.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "telephony/voice/voice_file.h"
#include "tests/platform/spawned_program.h"
#include "tests/telephony/wave_fixture.h"
#include "tests/test_support.h"

namespace telephony {
namespace {

using testing_support::ReadFile;
using testing_support::RunProgram;
using testing_support::TempDir;
using testing_support::WriteFile;

// Writes the low byte first; for example, 0x1234 gives "\x34\x12".
std::string Le16(uint16_t v) { return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; }
// Builds the 32-bit value from two Le16 halves, low half first, so 0x00010203 gives
// "\x03\x02\x01\x00".
std::string Le32(uint32_t v) {
  return Le16(static_cast<uint16_t>(v)) + Le16(static_cast<uint16_t>(v >> 16));
}
// Reads little-endian signed samples from byte from onward; an odd final byte is dropped because
// each step needs i + 1 inside the string.
std::vector<int16_t> Samples(const std::string& bytes, size_t from) {
  std::vector<int16_t> out;
  for (size_t i = from; i + 1 < bytes.size(); i += 2) {
    out.push_back(static_cast<int16_t>(static_cast<uint8_t>(bytes[i]) |
                                       static_cast<uint8_t>(bytes[i + 1]) << 8));
  }
  return out;
}

// A WAV file of 16-bit samples with a 16-byte format chunk.
std::string Pcm16Wav(const std::string& samples, uint16_t tag = 1, uint16_t bits = 16) {
  // The RIFF size is 36 plus the data: 4 for "WAVE", 24 for the format chunk with its header, and
  // 8 for the data chunk header. With tag 6 and 8 bits, the byte rate comes out as 8000 and the
  // block align as 1.
  return "RIFF" + Le32(36 + static_cast<uint32_t>(samples.size())) + "WAVEfmt " + Le32(16) +
         Le16(tag) + Le16(1) + Le32(8000) + Le32(8000 * bits / 8) + Le16(bits / 8) + Le16(bits) +
         "data" + Le32(static_cast<uint32_t>(samples.size())) + samples;
}

TEST(VoxDecoder, FollowsTheStepTableByHand) {
  // nibble, the predictor after it (sample / 10), the step index after it.
  struct Step {
    uint8_t nibble;
    int32_t predictor;
    int32_t index;
  };
  // Each row adds step/8, then step, step/2 and step/4 for the nibble bits 0x4, 0x2 and 0x1 that
  // are set, and negates the sum when bit 0x8 is set. For example, 0x7 with step 73 adds 136 to a
  // predictor of 0. The index moves by +8 for 7, +2 for 4 and -1 for 0 to 3.
  const Step steps[] = {
      {0x7, 136, 24},   // step 73: 9 + 73 + 36 + 18
      {0xF, -157, 32},  // step 157: -(19 + 157 + 78 + 39)
      {0x4, 222, 34},   // step 337: 42 + 337
      {0x8, 171, 33},   // step 408: -51
      {0x2, 402, 32},   // step 371: 46 + 185
      {0x1, 528, 31},   // step 337: 42 + 84
  };
  VoxDecoder decoder;
  for (const Step& s : steps) {
    EXPECT_EQ(decoder.Decode(s.nibble), s.predictor * 10) << int(s.nibble);
    // The index is checked after each nibble because the next row's step depends on it.
    EXPECT_EQ(decoder.index, s.index) << int(s.nibble);
  }
  // The same codes as bytes, the high nibble first.
  const uint8_t bytes[] = {0x7F, 0x48, 0x21};
  // Each byte yields two nibbles, high first, so 0x7F gives 0x7 and then 0xF, which matches the
  // order of the rows.
  const std::vector<int16_t> samples = DecodeVox(bytes, sizeof bytes);
  ASSERT_EQ(samples.size(), 6u);
  for (size_t i = 0; i < samples.size(); ++i) EXPECT_EQ(samples[i], steps[i].predictor * 10);
}

TEST(VoxDecoder, KeepsPredictorAndIndexInRange) {
  struct Case {
    uint8_t nibble;
    int16_t last_sample;
    int32_t last_index;
  };
  // Two hundred equal nibbles push the decoder to its limits: 0x7 stops at 20470 and 0xF at
  // -20480, both with index 48. For 0x0 only the index is checked, and it falls to 0.
  const Case cases[] = {{0x7, 20470, 48}, {0xF, -20480, 48}, {0x0, 0, 0}};
  for (const Case& c : cases) {
    VoxDecoder decoder;
    int16_t sample = 0;
    for (int i = 0; i < 200; ++i) sample = decoder.Decode(c.nibble);
    if (c.nibble != 0x0) {
      EXPECT_EQ(sample, c.last_sample) << int(c.nibble);
    }
    EXPECT_EQ(decoder.index, c.last_index) << int(c.nibble);
  }
}

// High-pass that takes away the DC offset in which two decoders that start
// from other step sizes differ.
std::vector<double> DcBlocked(const std::vector<int16_t>& x) {
  // Computes y[i] = x[i] - x[i-1] + 0.995·y[i-1]. A constant offset decays to nothing, while
  // speech frequencies pass almost unchanged.
  std::vector<double> y(x.size());
  double prev_x = 0, prev_y = 0;
  for (size_t i = 0; i < x.size(); ++i) {
    prev_y = x[i] - prev_x + 0.995 * prev_y;
    prev_x = x[i];
    y[i] = prev_y;
  }
  return y;
}

// Gives the Pearson correlation over the shorter length, so a few trailing samples on one side do
// not matter.
double Correlation(const std::vector<double>& a, const std::vector<double>& b) {
  const size_t n = std::min(a.size(), b.size());
  double ma = 0, mb = 0;
  for (size_t i = 0; i < n; ++i) ma += a[i], mb += b[i];
  ma /= n, mb /= n;
  double sab = 0, saa = 0, sbb = 0;
  for (size_t i = 0; i < n; ++i) {
    sab += (a[i] - ma) * (b[i] - mb);
    saa += (a[i] - ma) * (a[i] - ma);
    sbb += (b[i] - mb) * (b[i] - mb);
  }
  return sab / std::sqrt(saa * sbb);
}

TEST(VoxDecoder, DecodesSpeechAsSoxDoes) {
  TempDir dir;
  const std::string speech = dir.File("speech.wav"), vox = dir.File("speech.vox");
  // Builds the pipeline: speech from espeak-ng, resampled by sox to 8000 Hz 16-bit mono, encoded
  // by sox to ".vox", and decoded back by sox for the reference.
  ASSERT_EQ(RunProgram("/usr/bin/espeak-ng",
                       {"-v", "en-us", "-w", dir.File("raw.wav"), "the quick brown fox jumps"}),
            0);
  ASSERT_EQ(RunProgram("/usr/bin/sox",
                       {dir.File("raw.wav"), "-r", "8000", "-c", "1", "-b", "16", speech}),
            0);
  ASSERT_EQ(RunProgram("/usr/bin/sox", {speech, "-r", "8000", vox}), 0);
  ASSERT_EQ(RunProgram("/usr/bin/sox", {"-r", "8000", vox, "-b", "16", dir.File("sox.wav")}), 0);
  const std::string vox_bytes = ReadFile(vox).value();
  const std::vector<int16_t> ours =
      DecodeVox(reinterpret_cast<const uint8_t*>(vox_bytes.data()), vox_bytes.size());
  // Reads sox's decoded samples from byte 44 onward, where the data follows a 16-byte format
  // chunk.
  const std::vector<int16_t> theirs = Samples(ReadFile(dir.File("sox.wav")).value(), 44);
  ASSERT_GT(ours.size(), 8000u);
  EXPECT_GT(Correlation(DcBlocked(ours), DcBlocked(theirs)), 0.99);
  // Through the file converter: the same samples behind an 18-byte format.
  ASSERT_EQ(ConvertVoxToWav(vox, dir.File("ours.wav")), kConvertDone);
  const std::string wav = ReadFile(dir.File("ours.wav")).value();
  // Each ".vox" byte holds two nibbles, so it becomes two 16-bit samples, which is 4 bytes. The
  // RIFF size is the data plus the 46-byte header less 8.
  const auto n = static_cast<uint32_t>(vox_bytes.size() * 4);
  EXPECT_EQ(Le32At(wav, 16), 18u);
  EXPECT_EQ(Le32At(wav, 4), n + 38);
  EXPECT_EQ(Le32At(wav, 42), n);
  EXPECT_EQ(Samples(wav, 46), ours);
}

TEST(WaveConverters, ReportTheirFailures) {
  TempDir dir;
  WriteFile(dir.File("x.vox"), "\x12\x34");
  WriteFile(dir.File("text.wav"), std::string(100, 'x'));
  // An 8-bit A-law file (tag 6) is well formed but not PCM16, so it gives kConvertNotPcm16.
  WriteFile(dir.File("alaw.wav"), Pcm16Wav(std::string(10, '\xD5'), 6, 8));
  WriteFile(dir.File("pcm.wav"), Pcm16Wav(std::string(10, '\0')));
  const std::string nowhere = dir.File("missing/out.wav");
  EXPECT_EQ(ConvertVoxToWav(dir.File("none.vox"), dir.File("o.wav")), kConvertNoSource);
  EXPECT_EQ(ConvertVoxToWav(dir.File("x.vox"), nowhere), kConvertBadTarget);
  EXPECT_EQ(ConvertPcmWavToAlaw(dir.File("none.wav"), dir.File("o.wav")), kConvertNoSource);
  EXPECT_EQ(ConvertPcmWavToAlaw(dir.File("text.wav"), dir.File("o.wav")), kConvertBadTarget);
  EXPECT_EQ(ConvertPcmWavToAlaw(dir.File("alaw.wav"), dir.File("o.wav")), kConvertNotPcm16);
  EXPECT_EQ(ConvertPcmWavToAlaw(dir.File("pcm.wav"), nowhere), kConvertBadTarget);
}

TEST(WaveConverters, AlawOfEverySampleIsTheG711Code) {
  TempDir dir;
  std::string samples;
  // Writes all 65536 samples in rising order, so sample s sits at data offset s + 32768.
  for (int s = -32768; s <= 32767; ++s) samples += Le16(static_cast<uint16_t>(s));
  WriteFile(dir.File("all.wav"), Pcm16Wav(samples));
  ASSERT_EQ(ConvertPcmWavToAlaw(dir.File("all.wav"), dir.File("all-a.wav")), kConvertDone);
  const std::string out = ReadFile(dir.File("all-a.wav")).value();
  // The output has a 46-byte header (an 18-byte format chunk) and one A-law byte per input sample.
  ASSERT_EQ(out.size(), 46u + 65536);
  EXPECT_EQ(Le32At(out, 4), 65536u + 38);
  EXPECT_EQ(out[20], 6);              // A-law
  EXPECT_EQ(out[34], 8);              // bits per sample
  EXPECT_EQ(Le32At(out, 28), 8000u);  // bytes per second
  EXPECT_EQ(Le32At(out, 42), 65536u);
  int differ = 0;
  for (int s = -32768; s <= 32767; ++s) {
    // Counts mismatches instead of asserting each one, so a failure prints a single total rather
    // than thousands of lines.
    differ += static_cast<uint8_t>(out[46 + s + 32768]) != CompressAlaw(static_cast<int16_t>(s));
  }
  EXPECT_EQ(differ, 0);
  // Sample 0 must become the A-law silence code 0xD5, and -32768 must become 0x2A, as CompressAlaw
  // gives.
  EXPECT_EQ(static_cast<uint8_t>(out[46 + 32768]), 0xD5);  // sample 0
  EXPECT_EQ(static_cast<uint8_t>(out[46]), 0x2A);          // sample -32768
}

}  // namespace
}  // namespace telephony
