// The notice queue, the voice formats and the choice of the devices in use.
#include "platform/wave_device.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/byte_order.h"
#include "platform/file_ops.h"

namespace platform {
namespace {

constexpr std::string_view kSettingNull = "null";
constexpr std::string_view kSettingAlsa = "alsa";
constexpr std::string_view kSettingAlsaNamed = "alsa:";
constexpr std::string_view kSettingFile = "file:";
constexpr const char* kAlsaDefaultName = "default";

// This holds the devices installed by ScopedWaveDevices. Null means the devices of VTTEL_SOUND are
// used.
std::atomic<WaveDevices*> installed{nullptr};

// ALSA's device of that name when it opens; else, said once on stderr,
// the null devices.
std::unique_ptr<WaveDevices> AlsaOrNull(const std::string& name) {
  if (AlsaPcmOpens(name)) return MakeAlsaWaveDevices(name);
  std::fprintf(stderr, "vttel: ALSA \"%s\" does not open; the null sound device plays\n",
               name.c_str());
  return MakePacedWaveDevices("");
}

WaveDevices* DevicesOfEnvironment() {
  // The static is made once, at the first call, even when threads race. That makes the choice, and
  // its stderr message, happen once.
  static const std::unique_ptr<WaveDevices> devices = [] {
    const char* setting = std::getenv("VTTEL_SOUND");
    std::unique_ptr<WaveDevices> made = MakeWaveDevices(setting);
    if (made) return made;
    // made is null only for a non-empty setting that matches no form, so setting is not null when
    // printed.
    std::fprintf(stderr, "vttel: VTTEL_SOUND=\"%s\" names no sound device; the null device plays\n",
                 setting);
    return MakePacedWaveDevices("");
  }();
  return devices.get();
}

}  // namespace

void WaveNoticeQueue::Post(const WaveNotice& notice) {
  {
    MutexLock lock(mu_);
    notices_.push_back(notice);
  }
  // notify_one is enough because one thread waits. Notifying after the unlock spares the waiter
  // waking into a held lock.
  posted_.notify_one();
}

WaveNotice WaveNoticeQueue::Wait() {
  MutexLock lock(mu_);
  // The predicate covers spurious wake-ups and notices posted before Wait began.
  posted_.wait(lock.native(), [this]() REQUIRES(mu_) { return !notices_.empty(); });
  const WaveNotice notice = notices_.front();
  notices_.pop_front();
  return notice;
}

void WaveNoticeQueue::Clear() {
  MutexLock lock(mu_);
  notices_.clear();
}

std::unique_ptr<WaveDevices> MakeWaveDevices(const char* setting) {
  if (setting == nullptr || *setting == '\0') return AlsaOrNull(kAlsaDefaultName);
  const std::string_view value(setting);
  if (value == kSettingNull) return MakePacedWaveDevices("");
  if (value == kSettingAlsa) return AlsaOrNull(kAlsaDefaultName);
  // A bare "alsa:" or "file:" with nothing after it matches no form and gives null.
  if (value.starts_with(kSettingAlsaNamed) && value.size() > kSettingAlsaNamed.size()) {
    return AlsaOrNull(std::string(value.substr(kSettingAlsaNamed.size())));
  }
  if (value.starts_with(kSettingFile) && value.size() > kSettingFile.size()) {
    const std::string folder(value.substr(kSettingFile.size()));
    if (HostFolderExists(folder)) return MakePacedWaveDevices(folder);
    std::fprintf(stderr,
                 "vttel: the sound folder \"%s\" does not exist; the null sound device plays\n",
                 folder.c_str());
    return MakePacedWaveDevices("");
  }
  return nullptr;
}

WaveDevices& GetWaveDevices() {
  WaveDevices* devices = installed.load(std::memory_order_acquire);
  // The acquire pairs with ScopedWaveDevices' exchange and store, so the installed object is seen
  // fully made.
  return devices != nullptr ? *devices : *DevicesOfEnvironment();
}

ScopedWaveDevices::ScopedWaveDevices(WaveDevices* devices)
    : previous_(installed.exchange(devices, std::memory_order_acq_rel)) {}

ScopedWaveDevices::~ScopedWaveDevices() { installed.store(previous_, std::memory_order_release); }

void ScalePcm16(uint8_t* data, uint32_t size, uint32_t volume) {
  if (volume >= kWaveFullVolume) return;
  // An odd trailing byte is left as it is: with size 5, only bytes 0 to 3 are scaled.
  for (uint32_t i = 0; i + 1 < size; i += 2) {
    const auto sample = static_cast<int16_t>(LoadLe16(data + i));
    // The product fits in int32, since 32767 × 65535 is below 2^31. The division truncates toward
    // zero: a sample of -1000 at volume 0x8000 gives -500.
    const auto scaled = static_cast<int32_t>(sample) * static_cast<int32_t>(volume) /
                        static_cast<int32_t>(kWaveFullVolume);
    StoreLe16(data + i, static_cast<uint16_t>(static_cast<int16_t>(scaled)));
  }
}

}  // namespace platform
