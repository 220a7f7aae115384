/*
 * Plays WAV files on the sound card through one process-wide player guarded by a mutex, reopening
 * it for each file. The player is dropped after a failure so the next play opens a fresh one.
 */
#include "telephony/voice/pc_sound.h"

#include <memory>
#include <mutex>

#include "platform/file_ops.h"
#include "platform/mutex.h"
#include "telephony/voice/pc_voice.h"
#include "telephony/voice/voice_path.h"

namespace telephony {
namespace {

constexpr int32_t kPcSoundVolume = 100;

platform::Mutex pc_sound_mu;
std::unique_ptr<PcPlayer> pc_sound_player GUARDED_BY(pc_sound_mu);

}  // namespace

void PlayWavOnPc(std::string_view file) {
  // Files that are not WAV, or do not exist, are ignored without a sound.
  if (!EndsInWavAnyCase(file) || !platform::ScriptFileExists(file)) return;
  platform::MutexLock lock(pc_sound_mu);
  if (pc_sound_player) {
    pc_sound_player->Reopen(file, kPcSoundVolume, 0);
  } else if (PcVoiceDevices* devices = GetPcVoiceDevices()) {
    pc_sound_player =
        devices->OpenPlayer(file, kPcSoundVolume, kDefaultWaveDevice, 0, kPcSoundLine);
  }
  if (pc_sound_player && pc_sound_player->Failed()) pc_sound_player.reset();
}

void StopPcSound() {
  std::unique_ptr<PcPlayer> player;
  {
    platform::MutexLock lock(pc_sound_mu);
    // The player is moved out under the lock and destroyed when the function returns, after the
    // lock has been released.
    player = std::move(pc_sound_player);
  }
}

}  // namespace telephony
