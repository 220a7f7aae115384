// The wave devices: the choice by VTTEL_SOUND, the paced file and null
// devices on a test's clock (capture files, raw input then silence, a reset
// that returns the part played) and ALSA through a test configuration that
// writes the samples into a file.
#include "platform/wave_device.h"

#include <alsa/asoundlib.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/g711.h"
#include "platform/message_service.h"
#include "tests/test_support.h"

namespace platform {
namespace {

using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

// Reads a little-endian 32-bit value at byte offset at. Each byte goes through uint8_t so bytes of
// 0x80 and up do not sign-extend, and the top byte is widened to uint32_t before the shift by 24.
// Bytes 46 03 00 00 give 0x346, which is 838 = 38 + 800.
uint32_t Le32At(const std::string& bytes, size_t at) {
  return static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1]) << 8 |
         static_cast<uint8_t>(bytes[at + 2]) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 3])) << 24;
}

// Skips the opened notice and returns the next one.
WaveNotice NextAfterOpen(WaveNoticeQueue& queue) {
  // Every opened device first queues kOpened, which is checked here so that callers see the notice
  // that follows it.
  WaveNotice notice = queue.Wait();
  EXPECT_EQ(notice.kind, WaveNoticeKind::kOpened);
  return queue.Wait();
}

TEST(WaveDeviceChoice, SettingsNameTheirDevices) {
  struct Case {
    const char* setting;
    bool names_devices;
  };
  // Null is returned for settings that name no device: an empty name after "file:" or "alsa:", an
  // unknown kind such as "pulse", and a kind written in another case, as "NULL" is.
  const Case cases[] = {{"null", true},      {"file:/tmp/x", true}, {"alsa", true},
                        {"alsa:hw:0", true}, {"file:", false},      {"alsa:", false},
                        {"pulse", false},    {"NULL", false}};
  for (const Case& c : cases) {
    EXPECT_EQ(MakeWaveDevices(c.setting) != nullptr, c.names_devices) << c.setting;
  }
}

// A device that cannot be used says so in one line on stderr, naming it
// and what plays instead; ALSA's own complaints go to the log only.
TEST(WaveDeviceChoice, ADeviceThatDoesNotOpenIsNamedOnceOnStderr) {
  // HOME points at a temporary directory whose .asoundrc makes ALSA's default a hardware PCM on
  // card 99, so opening "default" fails.
  TempDir home;
  testing_support::ScopedEnv env("HOME", home.path());
  WriteFile(home.File(".asoundrc"), "pcm.!default {\n  type hw\n  card 99\n}\n");
  // Drops ALSA's cached global configuration, so the next open reads the .asoundrc under the new
  // HOME.
  snd_config_update_free_global();
  std::vector<std::string> logged;
  SetMessageLogHook([&logged](std::string_view line) { logged.emplace_back(line); });
  struct Case {
    const char* setting;
    std::string err;
  };
  // No setting acts like "alsa" and tries "default". A missing capture folder falls back as well,
  // and every case prints exactly one line on stderr.
  const Case cases[] = {
      {"alsa:bogus", "vttel: ALSA \"bogus\" does not open; the null sound device plays\n"},
      {"alsa", "vttel: ALSA \"default\" does not open; the null sound device plays\n"},
      {nullptr, "vttel: ALSA \"default\" does not open; the null sound device plays\n"},
      {"file:/no/such/folder",
       "vttel: the sound folder \"/no/such/folder\" does not exist; the null sound device "
       "plays\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting != nullptr ? c.setting : "(none)");
    testing::internal::CaptureStderr();
    auto devices = MakeWaveDevices(c.setting);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.err);
    // Devices come back even when the named device fails; the fallback null devices must still
    // accept an output open.
    ASSERT_NE(devices, nullptr);
    // The null devices take the voice and write it nowhere.
    WaveNoticeQueue queue;
    std::unique_ptr<WaveOut> out;
    EXPECT_EQ(devices->OpenOut(kWaveDefaultDevice, Pcm16VoiceFormat(), "L0", &queue, &out),
              kWaveOk);
  }
  // The hook is removed while logged is still alive, since the lambda refers to this local vector.
  SetMessageLogHook(nullptr);
  bool alsa_logged = false;
  // Stderr matched exactly above, so ALSA's own messages can only have gone to the log, where they
  // start with "ALSA lib ".
  for (const std::string& line : logged) alsa_logged |= line.starts_with("ALSA lib ");
  EXPECT_TRUE(alsa_logged);
}

// The FakeClock is installed through ScopedClock for the whole test, so the paced devices progress
// only when clock_.Advance is called. Members are built in declaration order: clock_ before
// scoped_clock_, and dir_ before devices_, which takes its path.
class PacedDeviceTest : public ::testing::Test {
 protected:
  FakeClock clock_;
  ScopedClock scoped_clock_{&clock_};
  TempDir dir_;
  std::unique_ptr<WaveDevices> devices_ = MakePacedWaveDevices(dir_.path());
  WaveNoticeQueue queue_;
};

// Captures are named out-<tag>-<n>.wav with n counted per tag, so the two "L3" opens give -1 and
// -2 and "pc" gives -1.
TEST_F(PacedDeviceTest, EachOutputOpenWritesACaptureFileOfItsTag) {
  const std::string voice(800, '\x12');
  for (const char* tag : {"L3", "L3", "pc"}) {
    std::unique_ptr<WaveOut> out;
    ASSERT_EQ(devices_->OpenOut(kWaveDefaultDevice, AlawVoiceFormat(), tag, &queue_, &out),
              kWaveOk);
    ASSERT_EQ(out->Write(reinterpret_cast<const uint8_t*>(voice.data()), 800, 7), kWaveOk);
    // A second buffer given while the first still plays is refused with kWaveStillPlaying and is
    // never written to the capture.
    EXPECT_EQ(out->Write(reinterpret_cast<const uint8_t*>(voice.data()), 800, 8),
              kWaveStillPlaying);
    clock_.Advance(100);  // 800 A-law bytes play in 100 ms
    const WaveNotice done = NextAfterOpen(queue_);
    EXPECT_EQ(done.kind, WaveNoticeKind::kDone);
    EXPECT_EQ(done.buffer_id, 7u);
    out.reset();
    EXPECT_EQ(queue_.Wait().kind, WaveNoticeKind::kClosed);
  }
  for (const char* name : {"out-L3-1.wav", "out-L3-2.wav", "out-pc-1.wav"}) {
    const std::string capture = ReadFile(dir_.File(name)).value_or("");
    // Each capture is a 46-byte header plus the 800 samples: the RIFF size at offset 4 is the file
    // size less 8 (38 + 800), byte 20 holds the format tag and offset 42 holds the data size.
    ASSERT_EQ(capture.size(), 46u + 800) << name;
    EXPECT_EQ(capture.substr(0, 4), "RIFF");
    EXPECT_EQ(Le32At(capture, 4), 38u + 800);
    EXPECT_EQ(capture[20], kWaveTagAlaw);
    EXPECT_EQ(Le32At(capture, 42), 800u);
    EXPECT_EQ(capture.substr(46), voice);
  }
}

TEST_F(PacedDeviceTest, ResetReturnsThePartPlayedAtOnce) {
  // A-law plays at 8000 bytes a second, so after 250 ms the Reset returns the buffer with 2000
  // bytes played, and the capture holds just those 2000.
  const std::string voice(8000, '\x33');  // one second
  std::unique_ptr<WaveOut> out;
  ASSERT_EQ(devices_->OpenOut(kWaveDefaultDevice, AlawVoiceFormat(), "L1", &queue_, &out), kWaveOk);
  ASSERT_EQ(out->Write(reinterpret_cast<const uint8_t*>(voice.data()), 8000, 1), kWaveOk);
  clock_.Advance(250);
  out->Reset();  // the clock does not move: the buffer comes back at once
  const WaveNotice done = NextAfterOpen(queue_);
  EXPECT_EQ(done.kind, WaveNoticeKind::kDone);
  EXPECT_EQ(done.bytes, 2000u);
  out.reset();
  EXPECT_EQ(ReadFile(dir_.File("out-L1-1.wav")).value_or("").size(), 46u + 2000);
}

TEST_F(PacedDeviceTest, InputReadsItsRawFileThenSilence) {
  struct Case {
    WaveFormat format;
    char silence;
  };
  // The silence that follows the raw input depends on the format: kAlawZero for A-law, zero bytes
  // for 16-bit PCM.
  const Case cases[] = {{AlawVoiceFormat(), static_cast<char>(kAlawZero)},
                        {Pcm16VoiceFormat(), '\0'}};
  for (const Case& c : cases) {
    // The raw file is written again before each open, so each case reads its 300 bytes from the
    // start.
    WriteFile(dir_.File("in-L5.raw"), std::string(300, '\x41'));
    std::unique_ptr<WaveIn> in;
    ASSERT_EQ(devices_->OpenIn(kWaveDefaultDevice, c.format, "L5", &queue_, &in), kWaveOk);
    // A tenth of bytes_per_sec is 100 ms, 800 bytes for A-law; the 0x99 fill shows any byte the
    // device leaves unwritten.
    std::vector<uint8_t> buffer(c.format.bytes_per_sec / 10, 0x99);  // 100 ms
    ASSERT_EQ(in->AddBuffer(buffer.data(), static_cast<uint32_t>(buffer.size()), 3), kWaveOk);
    ASSERT_EQ(in->Start(), kWaveOk);
    clock_.Advance(100);
    const WaveNotice done = NextAfterOpen(queue_);
    ASSERT_EQ(done.bytes, buffer.size());
    const std::string got(buffer.begin(), buffer.end());
    EXPECT_EQ(got, std::string(300, '\x41') + std::string(buffer.size() - 300, c.silence));
    // A buffer given and reset before its time holds what was recorded so far.
    ASSERT_EQ(in->AddBuffer(buffer.data(), static_cast<uint32_t>(buffer.size()), 4), kWaveOk);
    clock_.Advance(50);
    in->Reset();
    // Reset after 50 of the buffer's 100 ms returns it holding half its size, what was recorded so
    // far.
    EXPECT_EQ(queue_.Wait().bytes, buffer.size() / 2);
    in.reset();
    EXPECT_EQ(queue_.Wait().kind, WaveNoticeKind::kClosed);
  }
}

// A missing capture folder gives kWaveBadDevice and leaves out null; a zero bytes_per_sec or
// block_align gives kWaveBadFormat, since a paced device cannot work out how long bytes take.
TEST_F(PacedDeviceTest, RefusesAMissingCaptureFolderAndFormatsWithoutTime) {
  auto devices = MakePacedWaveDevices(dir_.File("missing"));
  std::unique_ptr<WaveOut> out;
  EXPECT_EQ(devices->OpenOut(kWaveDefaultDevice, AlawVoiceFormat(), "L0", &queue_, &out),
            kWaveBadDevice);
  EXPECT_EQ(out, nullptr);
  WaveFormat timeless = AlawVoiceFormat();
  timeless.bytes_per_sec = 0;
  EXPECT_EQ(devices_->OpenOut(kWaveDefaultDevice, timeless, "L0", &queue_, &out), kWaveBadFormat);
  std::unique_ptr<WaveIn> in;
  timeless = Pcm16VoiceFormat();
  timeless.block_align = 0;
  EXPECT_EQ(devices_->OpenIn(kWaveDefaultDevice, timeless, "L0", &queue_, &in), kWaveBadFormat);
  EXPECT_EQ(in, nullptr);
}

// ALSA, pointed by the test's own configuration at a file PCM over "null":
// what the device is given arrives in the file as the samples ALSA took.
TEST(AlsaWaveDevice, WritesTheSamplesGiven) {
  // The PCM named "vttest" is a file plugin over "null" that writes the raw samples it receives
  // into alsa.raw.
  TempDir home;
  const std::string raw = home.File("alsa.raw");
  WriteFile(home.File(".asoundrc"), "pcm.vttest {\n  type file\n  slave.pcm \"null\"\n  file \"" +
                                        raw + "\"\n  format \"raw\"\n}\n");
  testing_support::ScopedEnv env("HOME", home.path());
  snd_config_update_free_global();  // ALSA reads its configuration again
  std::string pcm;
  for (int i = 0; i < 1600; ++i) pcm.push_back(static_cast<char>(i * 7));
  const std::string alaw = "\xD5\x55\x2A\xAA";
  // The A-law case expects each code turned into its 16-bit linear sample, low byte first, so the
  // file holds two bytes per code given.
  std::string alaw_samples;
  for (char code : alaw) {
    const auto s = static_cast<uint16_t>(AlawToLinear(static_cast<uint8_t>(code)));
    alaw_samples += static_cast<char>(s & 0xFF);
    alaw_samples += static_cast<char>(s >> 8);
  }
  struct Case {
    WaveFormat format;
    std::string given;
    std::string written;
  };
  const Case cases[] = {{Pcm16VoiceFormat(), pcm, pcm}, {AlawVoiceFormat(), alaw, alaw_samples}};
  for (const Case& c : cases) {
    auto devices = MakeAlsaWaveDevices("vttest");
    WaveNoticeQueue queue;
    std::unique_ptr<WaveOut> out;
    ASSERT_EQ(devices->OpenOut(kWaveDefaultDevice, c.format, "L0", &queue, &out), kWaveOk);
    ASSERT_EQ(out->Write(reinterpret_cast<const uint8_t*>(c.given.data()),
                         static_cast<uint32_t>(c.given.size()), 1),
              kWaveOk);
    // The done notice reports every byte given.
    EXPECT_EQ(NextAfterOpen(queue).bytes, c.given.size());
    // The file is read only after the device is closed, so it holds the whole session's samples.
    out.reset();
    EXPECT_EQ(ReadFile(raw).value_or(""), c.written);
  }
}

// Without VTTEL_SOUND the devices are ALSA's when its "default" opens, else
// the null devices (which take the voice and write it nowhere).
TEST(AlsaWaveDevice, NoSettingTakesAlsaDefaultWhenItOpens) {
  TempDir home;
  const std::string raw = home.File("default.raw");
  testing_support::ScopedEnv env("HOME", home.path());
  struct Case {
    std::string default_pcm;
    bool written;
  };
  // The first default is the file plugin, so the samples land in default.raw; the second is
  // hardware on card 99, which fails, so the null devices play and no file appears.
  const Case cases[] = {
      {"type file\n  slave.pcm \"null\"\n  file \"" + raw + "\"\n  format \"raw\"", true},
      {"type hw\n  card 99", false},
  };
  for (const Case& c : cases) {
    // Removing the file first keeps one case's output from counting for the next.
    std::remove(raw.c_str());
    WriteFile(home.File(".asoundrc"), "pcm.!default {\n  " + c.default_pcm + "\n}\n");
    snd_config_update_free_global();  // ALSA reads its configuration again
    auto devices = MakeWaveDevices(nullptr);
    ASSERT_NE(devices, nullptr);
    WaveNoticeQueue queue;
    std::unique_ptr<WaveOut> out;
    ASSERT_EQ(devices->OpenOut(kWaveDefaultDevice, Pcm16VoiceFormat(), "L0", &queue, &out),
              kWaveOk);
    const std::string pcm(320, '\x21');
    ASSERT_EQ(out->Write(reinterpret_cast<const uint8_t*>(pcm.data()), 320, 1), kWaveOk);
    EXPECT_EQ(NextAfterOpen(queue).kind, WaveNoticeKind::kDone);
    out.reset();
    EXPECT_EQ(ReadFile(raw).has_value(), c.written) << c.default_pcm;
  }
}

}  // namespace
}  // namespace platform
