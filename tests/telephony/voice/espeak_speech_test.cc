// The system speech voice against the espeak-ng program: "TxtSpeakToFile("
// in the system-voice mode writes 8 kHz files of each format whose samples
// follow espeak-ng's own output resampled by sox; a missing program gives
// the creation code on every call and one log line per run. A stand-in
// program that writes fixed samples pins the files' bytes exactly.
#include "telephony/voice/espeak_speech.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/pipe_process.h"
#include "platform/wave_device.h"
#include "telephony/statements/speech_statements.h"
#include "telephony/voice/line_settings.h"
#include "tests/telephony/script_on_line.h"
#include "tests/telephony/voice_scratch_fixture.h"
#include "tests/test_support.h"

namespace telephony {
namespace {

// Reinterprets the bytes as native-order 16-bit samples; an odd trailing byte is dropped, and an
// empty string gives an empty vector.
std::vector<int16_t> Pcm16(const std::string& bytes) {
  std::vector<int16_t> s(bytes.size() / 2);
  std::memcpy(s.data(), bytes.data(), s.size() * 2);
  return s;
}

// The best correlation of a and b over small shifts.
double Correlation(const std::vector<int16_t>& a, const std::vector<int16_t>& b) {
  // Starting at -1 means that when no shift has energy on both sides, the result fails any
  // positive threshold.
  double best = -1;
  for (int lag = -8; lag <= 8; ++lag) {
    double sab = 0, saa = 0, sbb = 0;
    for (size_t i = 0; i < a.size(); ++i) {
      // A positive lag pairs a[i] with a later sample of b; pairs that fall off either end are
      // skipped, so only the overlap counts.
      const long j = static_cast<long>(i) + lag;
      if (j < 0 || j >= static_cast<long>(b.size())) continue;
      sab += double(a[i]) * b[j];
      saa += double(a[i]) * a[i];
      sbb += double(b[j]) * b[j];
    }
    // Normalised cross-correlation lies in [-1, 1]; the guard avoids dividing by zero when either
    // overlap is silent.
    if (saa > 0 && sbb > 0) best = std::max(best, sab / std::sqrt(saa * sbb));
  }
  return best;
}

// espeak-ng's own speech of a UTF-8 text, resampled to 8 kHz by sox.
std::vector<int16_t> Reference(const char8_t* utf8, const char* voice) {
  const std::string text = reinterpret_cast<const char*>(utf8);
  EXPECT_EQ(platform::RunProcess({"espeak-ng", "-v", voice, "-w", "ref.wav", text}, "", nullptr)
                .exit_status,
            0);
  // sox converts espeak-ng's own rate to 8 kHz headerless signed 16-bit, the form the tests read
  // back.
  EXPECT_EQ(platform::RunProcess(
                {kSox, "ref.wav", "-r", "8000", "-t", "raw", "-e", "signed", "-b", "16", "ref.raw"},
                "", nullptr)
                .exit_status,
            0);
  // If a step failed, ref.raw is empty or missing, so the reference is empty and Correlation
  // returns -1.
  return Pcm16(testing_support::ReadFile("ref.raw").value_or(""));
}

// 64-bit FNV-1a of a file's bytes.
uint64_t Fnv1a(const std::string& bytes) {
  uint64_t hash = 0xcbf29ce484222325u;
  for (const char c : bytes) hash = (hash ^ static_cast<uint8_t>(c)) * 0x100000001b3u;
  return hash;
}

// What espeak-ng writes on its output (its header's sizes not final), with
// fixed samples at 22,050 Hz: a triangle wave under noise, and a stretch of
// full-scale square wave whose filtered samples overshoot the 16-bit range.
// The odd count leaves a tail after every block the converters work in.
std::string FixedSpeechProgramOutput() {
  // 66161 samples at 22,050 Hz resample to about 24,004 samples at 8 kHz (66161 × 8000 / 22050 ≈
  // 24004), the sample count behind the sizes below.
  constexpr int kSamples = 66161;
  std::string wav(
      "RIFF\x24\xf0\xff\x7fWAVEfmt \x10\0\0\0\x01\0\x01\0\x22\x56\0\0"
      "\x44\xac\0\0\x02\0\x10\0data\0\xf0\xff\x7f",
      44);
  // A linear congruential generator; (noise >> 16) % 4001 - 2000 adds noise in [-2000, 2000].
  uint32_t noise = 12345;
  for (int i = 0; i < kSamples; ++i) {
    noise = noise * 1103515245u + 12345u;
    const int phase = i % 50;
    // The triangle rises over phases 0–24 and falls over 25–49: phase 0 gives -12000 and phase 25
    // gives 12000, so with the noise it stays inside 16 bits.
    int sample = (phase < 25 ? phase : 50 - phase) * 960 - 12000 +
                 static_cast<int>((noise >> 16) % 4001) - 2000;
    // Samples 40000–41999 alternate between the two 16-bit extremes every 30 samples.
    if (i >= 40000 && i < 42000) sample = (i / 30) % 2 != 0 ? 32767 : -32768;
    // Each sample is appended low byte first.
    const uint16_t bits = static_cast<uint16_t>(static_cast<int16_t>(sample));
    wav += static_cast<char>(bits & 0xff);
    wav += static_cast<char>(bits >> 8);
  }
  return wav;
}

class EspeakSpeechTest : public VoiceScratchTest {
 protected:
  EspeakSpeechTest() {
    RegisterSpeechStatements();
    std::filesystem::create_directories("voc");
    call_.lineNo = 2;
  }
  std::unique_ptr<ScriptOnLine> Run(const std::string& lines) {
    auto run = std::make_unique<ScriptOnLine>(lines + "\nreturn(0)\n", call_);
    EXPECT_TRUE(run->compiled()) << run->Errors();
    // The script's first voice directory is "voc\\", so relative file names in the scripts land in
    // the voc folder.
    LineSettingsOf(run->script()).voice.voiceDirs[0] = "voc\\";
    run->RunHere();
    return run;
  }
  RecordingCall call_;
};

TEST_F(EspeakSpeechTest, FilesOfEachFormatHoldTheVoice) {
  auto run =
      Run("r0 = TxtSpeakToFile(\"你好\", \"f0.wav\", 0, 1)\n"
          "r1 = TxtSpeakToFile(\"你好\", \"f1.wav\", 1, 1)\n"
          "r2 = TxtSpeakToFile(\"你好\", \"f2.wav\", 2, 1)\n"
          "r3 = TxtSpeakToFile(\"你好\", \"f3.wav\", 3, 1)");
  // Format tag 1 is PCM, 6 A-law and 7 µ-law; type 3 gives 8-bit PCM, one byte per sample.
  const struct {
    const char* file;
    uint16_t tag, align, bits;
  } kFormats[] = {{"voc/f0.wav", 1, 2, 16},
                  {"voc/f1.wav", 6, 1, 8},
                  {"voc/f2.wav", 7, 1, 8},
                  {"voc/f3.wav", 1, 1, 8}};
  std::string pcm;
  for (const auto& f : kFormats) {
    SCOPED_TRACE(f.file);
    const std::string wav = testing_support::ReadFile(f.file).value_or("");
    // These files have a 46-byte header, with the data size at offset 42 and the RIFF size at
    // offset 4.
    ASSERT_GT(wav.size(), 46u + 1000);
    EXPECT_EQ(Le16At(wav, 20), f.tag);
    EXPECT_EQ(Le16At(wav, 22), 1);
    EXPECT_EQ(Le32At(wav, 24), 8000u);
    EXPECT_EQ(Le32At(wav, 28), 8000u * f.align);
    EXPECT_EQ(Le16At(wav, 32), f.align);
    EXPECT_EQ(Le16At(wav, 34), f.bits);
    EXPECT_EQ(Le32At(wav, 42), wav.size() - 46);
    EXPECT_EQ(Le32At(wav, 4), wav.size() - 8);
    // Only the 16-bit PCM file keeps samples comparable with the reference.
    if (f.bits == 16) pcm = wav.substr(46);
  }
  for (const char* r : {"r0", "r1", "r2", "r3"}) EXPECT_EQ(run->Int(r), 0) << r;
  // A name that already ends in .wav gets no second extension.
  EXPECT_FALSE(testing_support::FileExists("voc/f1.wav.wav"));
  // The Chinese reference must match and the English one must not, so the check tells the voices
  // apart rather than merely finding sound.
  EXPECT_GT(Correlation(Pcm16(pcm), Reference(u8"你好", kEspeakChineseVoice)), 0.95);
  EXPECT_LT(Correlation(Pcm16(pcm), Reference(u8"你好", kEspeakEnglishVoice)), 0.95);
}

TEST_F(EspeakSpeechTest, FilesOfAFixedSpeechKeepTheirBytes) {
  testing_support::WriteFile("speech.wav", FixedSpeechProgramOutput());
  testing_support::WriteFile(
      "fixed.sh", "#!/bin/sh\ncat >/dev/null\nexec cat '" + dir_.path() + "/speech.wav'\n");
  std::filesystem::permissions("fixed.sh", std::filesystem::perms::owner_all);
  testing_support::ScopedEnv espeak("VTTEL_ESPEAK", dir_.path() + "/fixed.sh");
  TagMsTTS voice;
  const struct {
    int32_t type;
    size_t size;
    uint64_t hash;
  } kFiles[] = {{kSpeechPcm16, 48054, 0xb0d3b6f44de2ccb9u},
                {kSpeechAlaw, 24050, 0x81526235a48e9c6cu},
                {kSpeechUlaw, 24050, 0xf4911936340d9d02u},
                {3, 24050, 0x528bd8cfad194f5cu}};
  for (const auto& f : kFiles) {
    SCOPED_TRACE(f.type);
    // Each pass overwrites fixed.wav, so every check reads only the file of that format.
    ASSERT_EQ(voice.SpeakToFile("a", "fixed.wav", true, f.type), 0);
    const std::string wav = testing_support::ReadFile("fixed.wav").value_or("");
    EXPECT_EQ(wav.size(), f.size);
    EXPECT_EQ(Fnv1a(wav), f.hash);
  }
}

TEST_F(EspeakSpeechTest, AMissingProgramFailsEveryCallAndIsLoggedOncePerRun) {
  testing_support::ScopedEnv espeak("VTTEL_ESPEAK", "/nonexistent/espeak-ng");
  auto run =
      Run("r1 = TxtSpeakToFile(\"a\", \"m.wav\", 0, 0)\nr2 = TxtSpeakToFile(\"a\", \"m\", 1, 0)");
  EXPECT_EQ(run->Int("r1"), kSpeechNoVoice);
  EXPECT_EQ(run->Int("r2"), kSpeechNoVoice);
  // The second run repeats both statements: two more errors, but only one more log line.
  run->RunHere();  // a second run logs once more
  const std::string log = Log();
  size_t lines = 0;
  // Counts each occurrence of the message; the test expects one per run.
  for (size_t at = log.find("Could not create a TTS voice"); at != std::string::npos;
       at = log.find("Could not create a TTS voice", at + 1)) {
    ++lines;
  }
  EXPECT_EQ(lines, 2u);
  EXPECT_NE(log.find("hr=0x80040154"), std::string::npos);
  // Each failed call reports its own format, and both runs add their pair.
  EXPECT_EQ(call_.errors,
            (std::vector<std::string>{"MsTxt2Voc(PCM) Err.", "MsTxt2Voc(A-Law) Err.",
                                      "MsTxt2Voc(PCM) Err.", "MsTxt2Voc(A-Law) Err."}));
  EXPECT_FALSE(testing_support::FileExists("voc/m.wav"));
}

TEST_F(EspeakSpeechTest, AStoppedLineEndsTheSpeaking) {
  // A speech program that never ends, and leaves a mark once started.
  const std::string started = dir_.path() + "/started";
  testing_support::WriteFile("slow.sh", "#!/bin/sh\n: > '" + started + "'\nexec sleep 30\n");
  std::filesystem::permissions("slow.sh", std::filesystem::perms::owner_all);
  testing_support::ScopedEnv espeak("VTTEL_ESPEAK", dir_.path() + "/slow.sh");
  const auto start = std::chrono::steady_clock::now();
  // The flag is set only after the script leaves its mark, so the stop lands while speech is
  // underway, not before it starts.
  std::thread stopper([this, &started] {
    EXPECT_TRUE(testing_support::WaitUntil([&] { return testing_support::FileExists(started); }));
    call_.stopFlag.store(1);
  });
  Run("r = TxtSpeakToFile(\"a\", \"s.wav\", 0, 0)");
  stopper.join();
  // The script would sleep 30 s, so finishing under 5 s shows the stop ended it.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_EQ(call_.errors, std::vector<std::string>{"MsTxt2Voc(PCM) Err."});
}

TEST_F(EspeakSpeechTest, TheSoundCardPlaysTheSpeechUnderItsLinesTag) {
  std::filesystem::create_directories("card");
  auto devices = platform::MakePacedWaveDevices(dir_.path() + "/card");
  platform::ScopedWaveDevices use(devices.get());
  {
    // The capture name out-L5-1.wav carries line tag 5 given here; the inner scope ends the speech
    // object before the file is read.
    TagTTS speech(kDefaultWaveDevice, 5);
    ASSERT_EQ(speech.Start("你好", false, false), 0);
    EXPECT_TRUE(testing_support::WaitUntil([&] { return speech.Ended(); }));
  }
  const std::string wav = testing_support::ReadFile("card/out-L5-1.wav").value_or("");
  ASSERT_GT(wav.size(), 44u);
  const std::vector<int16_t> reference = Reference(u8"你好", kEspeakChineseVoice);
  // Only the capture's last reference-sized stretch is compared, which leaves out its header and
  // anything before the speech.
  const std::vector<int16_t> played = Pcm16(wav.substr(wav.size() - reference.size() * 2));
  EXPECT_GT(Correlation(played, reference), 0.95);
}

}  // namespace
}  // namespace telephony
