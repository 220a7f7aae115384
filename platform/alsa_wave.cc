// The ALSA devices (wave_device.h): each open device is one PCM of ALSA in
// blocking mode, fed or read in slices of kSliceMs so that a reset is seen
// between slices. ALSA is given 16-bit samples: A-law and μ-law voice is
// expanded on the way out and compressed on the way in (g711.h); the
// software volume scales the samples played. ALSA's library is loaded at
// the first open of a device (a program that plays nothing never maps it);
// when it does not load, no ALSA device opens.
#include <alsa/asoundlib.h>

#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/byte_order.h"
#include "platform/g711.h"
#include "platform/message_service.h"
#include "platform/shared_library.h"
#include "platform/wave_buffer_thread.h"
#include "platform/wave_device.h"

namespace platform {
namespace {

constexpr uint32_t kSliceMs = 100;
constexpr unsigned kLatencyMicros = 500000;
constexpr uint64_t kMillisPerSecond = 1000;

constexpr const char* kAlsaLibrary = "libasound.so.2";

// The entry points of ALSA's library that the devices call.
struct AlsaApi {
  decltype(&snd_pcm_open) open;
  decltype(&snd_pcm_set_params) set_params;
  decltype(&snd_pcm_close) close;
  decltype(&snd_pcm_stream) stream;
  decltype(&snd_pcm_drain) drain;
  decltype(&snd_pcm_drop) drop;
  decltype(&snd_pcm_prepare) prepare;
  decltype(&snd_pcm_readi) readi;
  decltype(&snd_pcm_writei) writei;
  decltype(&snd_pcm_recover) recover;
  decltype(&snd_pcm_delay) delay;
};

// ALSA's own complaints ("ALSA lib pcm.c:...") go to the log, not to
// stderr, which keeps the program's own words.
void AlsaErrorToLog(const char* file, int line, const char* function, int err, const char* format,
                    ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  std::string entry =
      std::string("ALSA lib ") + file + ":" + std::to_string(line) + ":(" + function + ") " + text;
  if (err != 0) entry += " (error " + std::to_string(err) + ")";
  WriteLogLine(entry);
}

void RouteAlsaErrorsToLog(void* library) {
  decltype(&snd_lib_error_set_handler) set_handler = nullptr;
  if (BindLibrarySymbol(library, "snd_lib_error_set_handler", &set_handler)) {
    set_handler(&AlsaErrorToLog);
  }
}

const AlsaApi* BindAlsa() {
  void* library = OpenSystemLibrary(kAlsaLibrary);
  if (library != nullptr) RouteAlsaErrorsToLog(library);
  AlsaApi api{};
  const bool bound = library != nullptr && BindLibrarySymbol(library, "snd_pcm_open", &api.open) &&
                     BindLibrarySymbol(library, "snd_pcm_set_params", &api.set_params) &&
                     BindLibrarySymbol(library, "snd_pcm_close", &api.close) &&
                     BindLibrarySymbol(library, "snd_pcm_stream", &api.stream) &&
                     BindLibrarySymbol(library, "snd_pcm_drain", &api.drain) &&
                     BindLibrarySymbol(library, "snd_pcm_drop", &api.drop) &&
                     BindLibrarySymbol(library, "snd_pcm_prepare", &api.prepare) &&
                     BindLibrarySymbol(library, "snd_pcm_readi", &api.readi) &&
                     BindLibrarySymbol(library, "snd_pcm_writei", &api.writei) &&
                     BindLibrarySymbol(library, "snd_pcm_recover", &api.recover) &&
                     BindLibrarySymbol(library, "snd_pcm_delay", &api.delay);
  return bound ? new AlsaApi(api) : nullptr;
}

// The bound library (loaded at the first call), or null when it does not
// load.
const AlsaApi* LoadedAlsa() {
  static const AlsaApi* const api = BindAlsa();
  return api;
}

// REQUIRES: LoadedAlsa() is not null (a PCM is open).
const AlsaApi& Alsa() { return *LoadedAlsa(); }

bool IsG711(const WaveFormat& f) { return f.tag == kWaveTagAlaw || f.tag == kWaveTagUlaw; }

// Bytes of one ALSA frame of the format as ALSA is given it.
uint32_t FrameBytes(const WaveFormat& f) { return IsG711(f) ? 2u * f.channels : f.block_align; }

int32_t OpenPcm(const std::string& name, snd_pcm_stream_t stream, const WaveFormat& f,
                snd_pcm_t** pcm) {
  if (f.tag != kWaveTagPcm && !IsG711(f)) return kWaveBadFormat;
  if (f.tag == kWaveTagPcm && f.bits_per_sample != 16 && f.bits_per_sample != 8) {
    return kWaveBadFormat;
  }
  if (LoadedAlsa() == nullptr || Alsa().open(pcm, name.c_str(), stream, 0) < 0) {
    return kWaveBadDevice;
  }
  const snd_pcm_format_t sample =
      f.tag == kWaveTagPcm && f.bits_per_sample == 8 ? SND_PCM_FORMAT_U8 : SND_PCM_FORMAT_S16_LE;
  if (Alsa().set_params(*pcm, sample, SND_PCM_ACCESS_RW_INTERLEAVED, f.channels, f.samples_per_sec,
                        1, kLatencyMicros) < 0) {
    Alsa().close(*pcm);
    *pcm = nullptr;
    return kWaveBadFormat;
  }
  return kWaveOk;
}

class AlsaWave : public WaveBufferThread {
 public:
  AlsaWave(const WaveFormat& format, WaveNoticeQueue* queue, bool input, snd_pcm_t* pcm)
      : WaveBufferThread(format, queue, input), pcm_(pcm) {}
  ~AlsaWave() override {
    Close();
    // What was played is still in the PCM's plugins (a file PCM writes
    // its file here); a cut buffer was dropped already.
    if (Alsa().stream(pcm_) == SND_PCM_STREAM_PLAYBACK) Alsa().drain(pcm_);
    Alsa().close(pcm_);
  }

 protected:
  // Frames of one slice.
  snd_pcm_uframes_t SliceFrames() const {
    return format().samples_per_sec * kSliceMs / kMillisPerSecond;
  }
  // Moves frames through ALSA (write or read); false on a failure that
  // recovery cannot mend.
  bool Transfer(bool input, uint8_t* frames, snd_pcm_uframes_t count) {
    while (count > 0) {
      const snd_pcm_sframes_t n =
          input ? Alsa().readi(pcm_, frames, count) : Alsa().writei(pcm_, frames, count);
      if (n < 0) {
        if (Alsa().recover(pcm_, static_cast<int>(n), 1) < 0) return false;
        continue;
      }
      frames += static_cast<size_t>(n) * FrameBytes(format());
      count -= static_cast<snd_pcm_uframes_t>(n);
    }
    return true;
  }
  void Drop() {
    Alsa().drop(pcm_);
    Alsa().prepare(pcm_);
  }
  snd_pcm_t* pcm() const { return pcm_; }

 private:
  snd_pcm_t* const pcm_;
};

class AlsaOut : public BufferedWaveOut<AlsaWave> {
 public:
  AlsaOut(const WaveFormat& format, WaveNoticeQueue* queue, snd_pcm_t* pcm)
      : BufferedWaveOut(format, queue, false, pcm) {}

 private:
  uint32_t Move(uint8_t* data, uint32_t size, uint32_t /*ready*/) override {
    const WaveFormat& f = format();
    const uint32_t slice_bytes = static_cast<uint32_t>(SliceFrames()) * f.block_align;
    uint32_t done = 0;
    while (done < size && !Cutting()) {
      const uint32_t n = std::min(slice_bytes, size - done);
      Samples(data + done, n);
      if (!Transfer(false, samples_.data(), n / f.block_align)) break;
      done += n;
    }
    // Done when ALSA has played what it still holds.
    snd_pcm_sframes_t delay = 0;
    if (Alsa().delay(pcm(), &delay) < 0 || delay < 0) delay = 0;
    const auto until =
        std::chrono::steady_clock::now() +
        std::chrono::milliseconds(uint64_t(delay) * kMillisPerSecond / f.samples_per_sec);
    if (done < size || WaitCut(until)) {
      Drop();
      return std::min(done, size);
    }
    return size;
  }
  // The bytes as ALSA takes them, at the volume, into samples_.
  void Samples(const uint8_t* data, uint32_t n) {
    const WaveFormat& f = format();
    if (IsG711(f)) {
      samples_.resize(size_t{n} * 2);
      for (uint32_t i = 0; i < n; ++i) {
        const int16_t s = f.tag == kWaveTagAlaw ? AlawToLinear(data[i]) : UlawToLinear(data[i]);
        StoreLe16(&samples_[2 * i], static_cast<uint16_t>(s));
      }
    } else {
      samples_.assign(data, data + n);
    }
    if (f.bits_per_sample != 8 || IsG711(f)) {
      ScalePcm16(samples_.data(), static_cast<uint32_t>(samples_.size()), Volume());
    }
  }

  std::vector<uint8_t> samples_;  // device thread
};

class AlsaIn : public BufferedWaveIn<AlsaWave> {
 public:
  AlsaIn(const WaveFormat& format, WaveNoticeQueue* queue, snd_pcm_t* pcm)
      : BufferedWaveIn(format, queue, true, pcm) {}

 private:
  uint32_t Move(uint8_t* data, uint32_t size, uint32_t /*ready*/) override {
    const WaveFormat& f = format();
    const uint32_t slice_bytes = static_cast<uint32_t>(SliceFrames()) * f.block_align;
    uint32_t done = 0;
    while (done < size && !Cutting()) {
      const uint32_t n = std::min(slice_bytes, size - done);
      const uint32_t frames = n / f.block_align;
      samples_.resize(size_t{frames} * FrameBytes(f));
      if (!Transfer(true, samples_.data(), frames)) break;
      Store(data + done, n);
      done += n;
    }
    if (done < size) Drop();
    return done;
  }
  // samples_ into the buffer's format.
  void Store(uint8_t* out, uint32_t n) {
    const WaveFormat& f = format();
    if (!IsG711(f)) {
      std::copy(samples_.begin(), samples_.begin() + n, out);
      return;
    }
    for (uint32_t i = 0; i < n; ++i) {
      const auto s = static_cast<int16_t>(LoadLe16(&samples_[2 * i]));
      out[i] = f.tag == kWaveTagAlaw ? LinearToAlaw(s) : LinearToUlaw(s);
    }
  }

  std::vector<uint8_t> samples_;  // device thread
};

class AlsaDevices : public WaveDevices {
 public:
  explicit AlsaDevices(std::string default_name) : default_name_(std::move(default_name)) {}

  int32_t OpenOut(int32_t device, const WaveFormat& format, std::string_view /*tag*/,
                  WaveNoticeQueue* queue, std::unique_ptr<WaveOut>* out) override {
    return OpenDevice<AlsaOut>(device, SND_PCM_STREAM_PLAYBACK, "alsa out", format, queue, out);
  }

  int32_t OpenIn(int32_t device, const WaveFormat& format, std::string_view /*tag*/,
                 WaveNoticeQueue* queue, std::unique_ptr<WaveIn>* in) override {
    return OpenDevice<AlsaIn>(device, SND_PCM_STREAM_CAPTURE, "alsa in", format, queue, in);
  }

 private:
  // Opens the PCM and starts a Device (AlsaOut or AlsaIn) over it.
  template <typename Device, typename Side>
  int32_t OpenDevice(int32_t device, snd_pcm_stream_t stream, const char* thread_name,
                     const WaveFormat& format, WaveNoticeQueue* queue,
                     std::unique_ptr<Side>* opened) {
    snd_pcm_t* pcm = nullptr;
    const int32_t r = OpenPcm(NameOf(device), stream, format, &pcm);
    if (r != kWaveOk) return r;
    auto made = std::make_unique<Device>(format, queue, pcm);
    if (const int32_t started = made->Open(thread_name); started != kWaveOk) return started;
    *opened = std::move(made);
    return kWaveOk;
  }

  std::string NameOf(int32_t device) const {
    return device < 0 ? default_name_ : "plughw:" + std::to_string(device);
  }

  const std::string default_name_;
};

}  // namespace

std::unique_ptr<WaveDevices> MakeAlsaWaveDevices(const std::string& default_name) {
  return std::make_unique<AlsaDevices>(default_name);
}

bool AlsaPcmOpens(const std::string& name) {
  snd_pcm_t* pcm = nullptr;
  if (LoadedAlsa() == nullptr ||
      Alsa().open(&pcm, name.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0) {
    return false;
  }
  Alsa().close(pcm);
  return true;
}

}  // namespace platform
