// Voice of the E1 channel: the time slot's board calls, Play, the
// resumable loop play and stopping everything (the shared steps are
// TagDjBaseCall's).
#include <cstdio>

#include "platform/clock.h"
#include "telephony/board/channel_wait.h"
#include "telephony/board/dj_digit_call.h"

namespace telephony {
namespace {

// When the line is not told of changes, each pass of Play sleeps this long twice: once before
// checking whether the play ended and once before reading keys.
constexpr uint32_t kPlayPollMs = 40;
// The pause that ends each pass without notification, so such a pass lasts about 40 + 40 + 100 =
// 180 ms.
constexpr uint32_t kPlayKeyPauseMs = 100;

}  // namespace

int32_t TagDjDigitCall::BoardPlay(const std::string& host, int32_t offset) {
  return board().ChannelPlay(channel, host, offset, -1);
}

int32_t TagDjDigitCall::BoardPlayId() { return board().ChannelPlayId(channel); }

int32_t TagDjDigitCall::BoardRecordId() { return board().ChannelRecordId(channel); }

int32_t TagDjDigitCall::BoardRecord(const std::string& host, int32_t position, int32_t max_bytes) {
  return board().ChannelRecord(channel, host, position, max_bytes);
}

// Runs under the media lock. It restarts the loop file from offset 0 only while a loop is marked
// playing and its play has ended, and it passes a copy of e1LoopFile.
void TagDjDigitCall::RestartEndedLoop() {
  MediaHold media(mediaLock());
  if (!e1LoopPlaying) return;
  if (PlayOrConfPlayEnded() && e1LoopPlaying) StartLoopPlay(std::string(e1LoopFile), 0);
}

// Returns the PlayOnPc result when on_pc is set. Otherwise it returns a negative start error, 1
// when the file ended, 0 when a key broke the play, and the start result when the line was stopped
// or went offline.
int32_t TagDjDigitCall::Play(std::string_view file, int32_t break_on_key, int32_t on_pc) {
  if (on_pc) return PlayOnPc(file);
  // Keys that are already buffered make Play return 1 before StopPlay, so a play that is already
  // running is left alone.
  if (break_on_key && !keyBuf.empty()) {
    char text[64];
    snprintf(text, sizeof text, "Play Interrupted: [%c:0x%02x] Keys=[", keyBuf[0],
             static_cast<unsigned char>(keyBuf[0]));
    TraceLog(text + keyBuf + "]");
    return 1;
  }
  // Any play or recording on the channel is stopped first, so the new file replaces it.
  StopPlay();
  int32_t r = StartPlayFile(file, 0);
  if (r < 0) return r;
  platform::Clock& clock = platform::GetClock();
  for (;;) {
    // A line told of its changes looks when one comes instead of at its
    // polls; the count is read before the looks, so no change is missed.
    const uint32_t count = ChangeCount();
    const bool told = MediaWaitTold(true);
    if (stopFlag.load() != 0 || !IsOnline()) break;
    if (!told) clock.Sleep(kPlayPollMs);
    if (PlayOrConfPlayEnded()) {
      r = 1;
      break;
    }
    if (!told) clock.Sleep(kPlayPollMs);
    ReadKeys();
    if (break_on_key && !keyBuf.empty()) {
      TraceLog("Keys()");
      r = 0;
      break;
    }
    if (told) {
      WaitMediaChange(count, ChannelWait::kSafetyMs);
    } else {
      clock.Sleep(kPlayKeyPauseMs);
    }
  }
  // Whichever way the loop ended (end of file, key, stop or offline), nothing is left playing on
  // the channel.
  StopPlay();
  return r;
}

int32_t TagDjDigitCall::StartLoopPlay(std::string_view file, int32_t /*reserved*/) {
  MediaHold media(mediaLock());
  const std::string name(file);  // file may be e1LoopFile itself
  // StopPlay takes the media lock again while this frame holds it, so that lock must allow
  // re-entry from the same thread.
  StopPlay();
  return StartLoop(name, e1LoopPlaying, e1LoopFile);
}

int32_t TagDjDigitCall::ReLoopPlay() { return ResumeLoop(e1LoopPlaying, e1LoopFile); }

void TagDjDigitCall::StopPlay() {
  MediaHold media(mediaLock());
  FreeCh();
}

// Saves the loop position before anything is torn down. It stops only dialing and the conference
// media, not the board's play or recording.
void TagDjDigitCall::Stop() {
  SaveLoopPos(e1LoopPlaying);
  dialing = 0;
  StopConfMedia();
}

// Logs at most one line: the first member that is neither this channel nor an E1 line.
void TagDjDigitCall::LogClearedPortLink() {
  for (const ConfMember& m : confLine().members) {
    if (m.channel == channel || digitDrive->IsE1Line(m.channel)) continue;
    char text[128];
    snprintf(text, sizeof text,
             "FreeCh(%d): the switch to line %d was cleared; the link stays listed until "
             "UnlinkTo",
             channel, m.channel);
    ErrorLog(text);
    return;
  }
}

void TagDjDigitCall::FreeCh() {
  MediaHold media(mediaLock());
  Stop();
  {
    BoardHold hold(boardLock());
    // The trunk and user link is cleared only when the board reports a switch state of 0 or more,
    // and it is logged only when the clear returns nonzero.
    if (board().ChannelSwitchState(channel) >= 0 &&
        board().ClearLinkTrunkAndUserByTrunk(channel) != 0) {
      LogClearedPortLink();
    }
    // A play and a recording may run together: both are stopped.
    const int32_t play_id = board().ChannelPlayId(channel);
    if (play_id >= 0) {
      // A file play only needs its file play stopped. An index play also has its file play stopped
      // and its voice id freed. A play of any other kind is left running.
      if (board().IsFilePlay(play_id) == 1) {
        board().StopFilePlay(channel);
      } else if (board().IsIndexPlay(play_id) == 1) {
        board().StopIndexPlay(channel);
        board().StopFilePlay(channel);
        board().FreeVoice(play_id);
      }
    }
    if (board().ChannelRecordId(channel) >= 0) board().StopChannelRecord(channel);
  }
  // The flags are reset only after the board has stopped, and the pending recording is finished
  // last.
  playing = 0;
  recording = 0;
  FinishPendingRecord();
}

}  // namespace telephony
