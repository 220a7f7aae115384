// TagVtCall: construction, the talk-time watchdog, the sound-card voice of
// the base class, the tone and raw-signalling stores and the trace. The
// operations with fixed bodies are in vt_call_ops.cc.
#include "telephony/call/vt_call.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "engine/statement_context.h"
#include "frame/cpu_load.h"
#include "frame/log.h"
#include "platform/clock.h"

namespace telephony {
namespace {

// Waits of the sound-card voice.
constexpr uint32_t kPcPlayPollMs = 30;
// After a key cuts a wait in PcPlay, the player is stopped and the wait pauses this long before it
// returns.
constexpr uint32_t kPcPlayKeyBreakMs = 200;
// After a start result of 0, TxtSpeak waits this long before it first asks whether the speech has
// ended.
constexpr uint32_t kSpeechSettleMs = 1800;
constexpr uint32_t kSpeechPollMs = 30;

// Any nonzero value, set by another thread, ends the waits of the sound-card voice.
bool Stopped(const TagVtCall& call) { return call.stopFlag.load(std::memory_order_relaxed) != 0; }

}  // namespace

// Cut to 32 bits; connectTime and the talk-time test in IsOnline compare only values of this
// function.
int32_t CalendarSeconds() { return static_cast<int32_t>(platform::NowEpochSeconds()); }

TagVtCall* LineCallOf(const engine::TagTelBasic& script) {
  // The result is null both when the script has no acting call and when its acting call is not a
  // TagVtCall.
  return dynamic_cast<TagVtCall*>(engine::ActingCall(script));
}

TagVtCall::TagVtCall() = default;

TagVtCall::~TagVtCall() = default;

void TagVtCall::TraceLog(std::string_view text) {
  // With lineNo 3 and the text "x", the logged line is "lcnt=3, x".
  std::string line = "lcnt=" + std::to_string(lineNo) + ", ";
  line.append(text);
  frame::LogAudio(line);
}

// --- Talk-time watchdog. ---

bool TagVtCall::IsOnline() {
  const int32_t state = callState.load(std::memory_order_relaxed);
  // A changed state is only recorded. The talk-time test runs on a later poll that sees the same
  // state, so the first poll after connecting only stamps connectTime.
  if (state != prevState) {
    if (state == engine::kCallConnected) {
      connectTime.store(CalendarSeconds(), std::memory_order_relaxed);
    }
    prevState = state;
  } else if (!watchdogHangup_ && state == engine::kCallConnected && maxTalkTime > 0 &&
             static_cast<int64_t>(CalendarSeconds()) - connectTime.load(std::memory_order_relaxed) >
                 maxTalkTime) {
    // Example: with maxTalkTime 60 and connectTime 1000, at 1060 the difference of 60 is not over
    // the limit; at 1061 it is, and the call is hung up.
    char text[64];
    std::snprintf(text, sizeof text, "Hangup On MaxTalkTime(%d).", maxTalkTime);
    TraceLog(text);
    // A line's hang-up polls IsOnline again: that must not hang up twice.
    watchdogHangup_ = true;
    Hangup();
    watchdogHangup_ = false;
    // Taking the state after the hang-up as already seen keeps the next poll from treating the
    // release as a change.
    prevState = callState.load(std::memory_order_relaxed);
  }
  // The state is read again rather than reusing state, so a hang-up just made here already yields
  // false.
  return callState.load(std::memory_order_relaxed) == engine::kCallConnected;
}

bool TagVtCall::WatchdogIdle() const {
  const int32_t state = callState.load(std::memory_order_relaxed);
  // True when a caller may skip IsOnline: there is no state change to record and no talk-time
  // limit to test.
  return state == prevState && !(state == engine::kCallConnected && maxTalkTime > 0);
}

// --- Sound-card voice. ---

bool TagVtCall::OpenPcPlayer(std::string_view file, int32_t offset) {
  if (wavePlay) {
    // An existing player is reused with the new file and offset; playVolume is applied at each
    // open.
    wavePlay->Reopen(file, playVolume, offset);
  } else if (PcVoiceDevices* devices = GetPcVoiceDevices()) {
    // Without sound-card devices, wavePlay stays null and the open fails below.
    wavePlay = devices->OpenPlayer(file, playVolume, kDefaultWaveDevice, offset, lineNo);
  }
  // A player that reports failure is deleted, so wavePlay never keeps a failed player.
  if (!wavePlay || wavePlay->Failed()) {
    wavePlay.reset();
    return false;
  }
  return true;
}

int32_t TagVtCall::PcPlay(std::string_view file, int32_t loop, int32_t wait, int32_t break_on_key) {
  if (!OpenPcPlayer(file, 0)) return -2;
  wavePlay->SetLoop(loop != 0);
  // A looped or unwaited play returns at once and leaves the player running; StopPlay or the next
  // open ends it.
  if (loop != 0 || wait == 0) return 0;
  while (!Stopped(*this) && wavePlay && !wavePlay->Finished()) {
    // KeysLen is virtual. The base returns 0, so the play is cut here only on line kinds that
    // count keys.
    if (break_on_key != 0 && KeysLen() > 0) {
      if (wavePlay) wavePlay->Stop();
      platform::GetClock().Sleep(kPcPlayKeyBreakMs);
      break;  // a stopped player has finished
    }
    // Each poll runs the talk-time watchdog.
    IsOnline();
    frame::SleepTicks(kPcPlayPollMs);
  }
  return 0;
}

int32_t TagVtCall::Play(std::string_view file, int32_t break_on_key, int32_t /*on_pc*/) {
  // Stopping first saves the position of a running loop play and deletes its player, so
  // OpenPcPlayer creates a fresh one.
  StopPlay();
  // The play is waited for without looping. The result is 0, or -2 when the file cannot be opened;
  // on_pc is ignored.
  return PcPlay(file, 0, 1, break_on_key);
}

int32_t TagVtCall::IsPcPlayEnd() { return !wavePlay || wavePlay->Finished() ? 1 : 0; }

int32_t TagVtCall::StartLoopPlay(std::string_view file, int32_t /*reserved*/) {
  if (!OpenPcPlayer(file, 0)) return -2;
  // The player plays the file once; KeysLen starts it again from the beginning once it has
  // finished.
  wavePlay->SetLoop(false);
  loopFile.assign(file);
  loopPlaying = 1;
  loopStartTick = platform::GetClock().TickCount();
  loopPos = 0;
  return 0;
}

void TagVtCall::StopPlay() {
  if (loopPlaying != 0) {
    const uint32_t elapsed = platform::GetClock().TickCount() - loopStartTick;
    // At 8 bytes per millisecond, 500 ms of play adds 4000 bytes, which is the offset ReLoopPlay
    // reopens at.
    loopPos += static_cast<int32_t>(kVoiceBytesPerMs * elapsed);
    loopPlaying = 0;
  }
  wavePlay.reset();
}

int32_t TagVtCall::ReLoopPlay() {
  if (loopPlaying != 0) return -1;
  if (loopFile.empty()) return -2;
  // loopPos is kept unchanged, so a later StopPlay adds the new elapsed time to it.
  if (!OpenPcPlayer(loopFile, loopPos)) return -3;
  wavePlay->SetLoop(false);
  loopStartTick = platform::GetClock().TickCount();
  loopPlaying = 1;
  return loopPos;
}

int32_t TagVtCall::KeysLen() {
  // Only a loop play that StartLoopPlay began and nothing has stopped is restarted, from byte 0,
  // because StartLoopPlay resets loopPos.
  if (loopPlaying != 0 && wavePlay && wavePlay->Finished()) {
    // The loop play starts again from the beginning of its file.
    const std::string file = loopFile;
    StartLoopPlay(file, 0);
  }
  return 0;
}

int32_t TagVtCall::TxtSpeak(std::string_view text, int32_t from_file, int32_t file_is_xml,
                            int32_t on_pc) {
  if (on_pc == 0) {
    frame::LogScriptMistake(
        "lcnt=" + std::to_string(lineNo) +
        ", TxtSpeak: this line speaks no text itself; speak into a file with TxtSpeakToFile( "
        "and Play( it, or speak on the PC with PcTxtSpeak(");
    return -1;
  }
  StopPlay();
  PcVoiceDevices* devices = GetPcVoiceDevices();
  std::unique_ptr<PcSpeech> speech = devices ? devices->NewSpeech(lineNo) : nullptr;
  if (!speech) return -1;
  const int32_t started = speech->Start(text, from_file != 0, file_is_xml != 0);
  platform::Clock& clock = platform::GetClock();
  // The polling below runs whatever the start result was.
  if (started == 0) clock.Sleep(kSpeechSettleMs);
  while (!speech->Ended() && !Stopped(*this)) clock.Sleep(kSpeechPollMs);
  return started;
}

// --- Tone store. ---

int32_t TagVtCall::SetSignalTone(const TagSignalTone& tone) {
  // Key 256 is stored; keys 249 and 257 give -1.
  if (tone.key() < kToneKeyMin || tone.key() > kToneKeyMax) return -1;
  signalTones[tone.key()] = tone;
  return 0;
}

void TagVtCall::ClearSignalTones() { signalTones.clear(); }

// --- Raw-signalling store. ---

int32_t TagVtCall::TakeSigRawData(std::string& out) {
  const int32_t n = sigRawRecvLen;
  // A zero or negative count is returned as it is, with out and both lengths left unchanged.
  if (n <= 0) return n;
  char text[40];
  std::snprintf(text, sizeof text, "GetSigRawData=%d", n);
  TraceLog(text);
  out.assign(reinterpret_cast<const char*>(sigRawData.data()), static_cast<size_t>(n));
  // Both lengths are zeroed, so a second call returns 0 until new bytes arrive.
  sigRawRecvLen = 0;
  sigRawSendLen = 0;
  return n;
}

int32_t TagVtCall::StoreSigRawData(std::string_view bytes) {
  // 300 bytes are accepted; 301 bytes give -2.
  if (bytes.size() > kSigRawMax) return -2;
  std::copy(bytes.begin(), bytes.end(), sigRawData.begin());
  // Only the send length is set; sigRawRecvLen keeps its value.
  sigRawSendLen = static_cast<int32_t>(bytes.size());
  return sigRawSendLen;
}

void TagVtCall::PutReceivedSigRawData(std::string_view bytes) {
  // Longer input is cut: 350 bytes store the first 300 and set sigRawRecvLen to 300.
  const size_t n = std::min(bytes.size(), kSigRawMax);
  std::copy(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n), sigRawData.begin());
  sigRawRecvLen = static_cast<int32_t>(n);
}

}  // namespace telephony
