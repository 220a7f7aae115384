// Voice and keys of a board line on its own board resource: what the E1
// channel and the analog port do alike, with the line kind's board calls
// and pauses.
#include <algorithm>
#include <cstdio>
#include <limits>
#include <optional>

#include "frame/monitor.h"
#include "platform/clock.h"
#include "platform/gbk.h"
#include "platform/host_path.h"
#include "telephony/board/dj_base_call.h"
#include "telephony/board/key_scan.h"
#include "telephony/voice/pc_sound.h"
#include "telephony/voice/recorded_file.h"
#include "telephony/voice/scratch_voice.h"
#include "telephony/voice/voice_path.h"

namespace telephony {
namespace {

// WaitRecordEnd sleeps kRecordEndFirstMs before each look and kRecordEndStepMs after a failed one,
// and gives up once more than kRecordEndWaitMs have passed since it began.
constexpr uint32_t kRecordEndFirstMs = 100;
constexpr uint32_t kRecordEndStepMs = 80;
constexpr uint32_t kRecordEndWaitMs = 900;

// An empty result stands for a path with no host form; the callers then skip the board call and
// treat it as a refused play or recording.
std::string HostPathOrEmpty(std::string_view file) {
  return platform::ToHostPath(file).value_or(std::string());
}

// A time-out of GetKeys: more than seconds (above 0) x 1000 ms after since.
class KeysTimeout {
 public:
  // A seconds value of zero or below turns the time-out off: Over is then never true and Restart
  // changes nothing it reports.
  KeysTimeout(int32_t seconds, uint32_t since)
      : on_(seconds > 0), limit_ms_(static_cast<uint32_t>(seconds) * 1000), since_(since) {}
  void Restart(uint32_t since) { since_ = since; }
  // The unsigned difference survives a tick counter wrap: since 4294967000 and now 200 give 496 ms
  // elapsed. Over is strict, so with 5 seconds since 1000 it is false at 6000 and true at 6001.
  bool Over(uint32_t now) const { return on_ && now - since_ > limit_ms_; }
  // Milliseconds from now until it is over (a day when it is off).
  // REQUIRES: !Over(now).
  uint32_t MsUntilOver(uint32_t now) const {
    if (!on_) return kNoTimeoutMs;
    // Limit minus elapsed plus one lands on the first tick where Over is true: limit 5000 and 1200
    // ms elapsed give 3801. The result is capped at a day.
    return static_cast<uint32_t>(
        std::min<uint64_t>(uint64_t{limit_ms_} - (now - since_) + 1, kNoTimeoutMs));
  }

 private:
  static constexpr uint32_t kNoTimeoutMs = 86400000;
  const bool on_;
  const uint32_t limit_ms_;
  uint32_t since_;
};

// The product is taken in 64 bits and clamped to 0 .. INT32_MAX, so a negative max_seconds gives 0
// and a huge one does not wrap.
int32_t RecordLimit(int32_t max_seconds) {
  int64_t bytes = static_cast<int64_t>(max_seconds) * kRecordBytesPerSecond;
  return static_cast<int32_t>(std::clamp<int64_t>(bytes, 0, std::numeric_limits<int32_t>::max()));
}

}  // namespace

// --- Keys. ---

void TagDjBaseCall::ReadKeys() {
  IsOnline();
  bool got = false;
  // Drains the board's key FIFO one key per hold of the board lock, until BoardKey gives a value
  // that is not a DTMF key; the lock is dropped between keys, so the pause never holds it.
  for (;;) {
    int32_t key;
    {
      BoardHold hold(boardLock());
      key = BoardKey();
    }
    if (!IsDtmfKey(key, pacing_.lowerCaseKeys)) break;
    // Keys beyond kKeyBufMax are still taken off the board and count as got, but they are dropped;
    // stored keys are upper-cased.
    if (keyBuf.size() < kKeyBufMax) keyBuf.push_back(platform::AsciiUpper(static_cast<char>(key)));
    got = true;
    if (pacing_.keyReadPauseMs > 0) platform::GetClock().Sleep(pacing_.keyReadPauseMs);
  }
  if (got) frame::DispKeys(lineNo, keyBuf);
}

// Looks only at keyBuf and reads nothing from the board; callers read the keys first, as Record
// does before it tests for '#'.
bool TagDjBaseCall::HasKey(char key) const { return keyBuf.find(key) != std::string::npos; }

void TagDjBaseCall::ClearKeys() {
  // When the pacing asks, keys still in the board FIFO are drained into keyBuf first and then
  // cleared with it; the board FIFO is cleared as well.
  if (pacing_.readKeysBeforeClear) ReadKeys();
  keyBuf.clear();
  {
    BoardHold hold(boardLock());
    BoardClearKeys();
  }
  frame::DispKeys(lineNo, keyBuf);
}

int32_t TagDjBaseCall::KeysLen() {
  // Reads the board first, so the count includes keys still waiting in its FIFO.
  ReadKeys();
  return static_cast<int32_t>(keyBuf.size());
}

// Loops until one of four ends. If ScanKeys reports an end, the consumed keys leave keyBuf, buffer
// gets the scanned keys and the result is their count. If the line is no longer held, buffer gets
// the keys scanned so far and the result is -1. On a time-out, buffer gets all of keyBuf, the keys
// are cleared and the result is -1. If stopFlag is set, buffer is untouched and the result is -1.
int32_t TagDjBaseCall::GetKeys(std::string& buffer, int32_t max_keys, int32_t total_seconds,
                               std::string_view end_keys) {
  // Only the first of end_keys is used; an empty end_keys gives '\0'.
  const char end_key = end_keys.empty() ? '\0' : end_keys[0];
  platform::Clock& clock = platform::GetClock();
  const uint32_t start = clock.TickCount();
  // keyTime bounds the gap between keys and is restarted whenever keyBuf grows; total_seconds
  // bounds the whole wait and is never restarted.
  KeysTimeout key_gap(keyTime, start);
  const KeysTimeout total(total_seconds, start);
  size_t seen = keyBuf.size();
  int32_t result = -1;
  std::string keys;
  while (stopFlag.load() == 0) {
    const uint32_t count = ChangeCount();  // before the looks: no change is missed
    ReadKeys();
    KeyScan scan = ScanKeys(keyBuf, max_keys, end_key, keys);
    if (scan.ended) {
      // Keys after the end stay in keyBuf for the next read.
      keyBuf.erase(0, scan.consumed);
      buffer = keys;
      result = static_cast<int32_t>(keys.size());
      break;
    }
    if (pacing_.onlineEveryKeyPass) IsOnline();
    if (!LineHeld()) {
      buffer = keys;
      result = -1;
      break;
    }
    const uint32_t now = clock.TickCount();
    // Returns at once, so the final trace below is not written for a time-out.
    if (key_gap.Over(now) || total.Over(now)) {
      buffer = keyBuf;
      ClearKeys();
      if (pacing_.keysTraced) TraceLog("GetKeys() timeout");
      return -1;
    }
    // Growth is measured against the size after the previous pass, so keys already buffered before
    // the call do not count as growth.
    if (keyBuf.size() > seen) {
      if (pacing_.keysGrewPauseMs > 0) clock.Sleep(pacing_.keysGrewPauseMs);
      key_gap.Restart(clock.TickCount());
      if (pacing_.keysPassPauseMs > 0) clock.Sleep(pacing_.keysPassPauseMs);
    } else if (pacing_.keysWaitForChanges && MediaWaitTold(false)) {
      // A line told of its changes sleeps until one comes or a time-out is
      // due instead of its idle pauses.
      WaitMediaChange(count, std::min(key_gap.MsUntilOver(now), total.MsUntilOver(now)));
    } else {
      if (pacing_.keysIdlePauseMs > 0) clock.Sleep(pacing_.keysIdlePauseMs);
      if (pacing_.keysPassPauseMs > 0) clock.Sleep(pacing_.keysPassPauseMs);
    }
    seen = keyBuf.size();
  }
  // Reached only after a scan end, a lost line or a stop.
  if (pacing_.keysTraced) {
    TraceLog("GetKeys('" + buffer + "'), len=" + std::to_string(result) + ".");
  }
  return result;
}

// --- Voice. ---

bool TagDjBaseCall::InConfGroup() const { return confLine().groupId >= 0; }

// The name is upper-cased for the board play and the logs, while a conference group plays the file
// as given. A scratch voice's host path, set by PlayScratchVoice, replaces the converted path in
// both branches.
int32_t TagDjBaseCall::StartPlayFile(std::string_view file, int32_t position) {
  MediaHold media(mediaLock());
  const std::string name = platform::UpperGbk(file);
  if (!InConfGroup()) {
    // wavPlayOffset is added to the start position only when HoldsUpperWav(file) holds.
    const int32_t offset = position + (HoldsUpperWav(file) ? pacing_.wavPlayOffset : 0);
    const std::string host = scratchHost_.empty() ? HostPathOrEmpty(name) : scratchHost_;
    int32_t r = -1;
    // An empty host makes no board call and leaves r at -1, so it is logged as a failed play.
    if (!host.empty()) {
      BoardHold hold(boardLock());
      r = BoardPlay(host, offset);
    }
    if (r < 0) {
      ErrorLog("Play '" + name + "' Err: " + std::to_string(r));
      return pacing_.playFailsWithBoardResult ? r : -1;
    }
  } else {
    const int32_t group = confLine().groupId;
    confPlayId =
        digitDrive->ConfPlay(group, scratchHost_.empty() ? HostPathOrEmpty(file) : scratchHost_);
    if (confPlayId < 0) {
      TraceLog("ConfPlay(" + std::to_string(group) + ", " + std::string(file) +
               ") Error : " + std::to_string(confPlayId));
      // Any negative id is stored as -1, so PlayOrConfPlayEnded falls back to the line's own play.
      confPlayId = -1;
      return -1;
    }
  }
  TraceLog(name);
  playing = 1;
  return 0;
}

// A line that is not playing counts as ended. A negative play id from the board is logged, the
// loop play is forgotten and the line is hung up, and the play counts as ended.
bool TagDjBaseCall::IsPlayEnded() {
  MediaHold media(mediaLock());
  if (!playing) return true;
  int32_t id;
  {
    BoardHold hold(boardLock());
    id = BoardPlayId();
    // Returns with the board lock still held; the error path below runs only after the lock is
    // released.
    if (id >= 0) return board().IsVoiceEnded(id) != 0;
  }
  ErrorLog("VoiceID<0: " + std::to_string(id));
  // The hang-up polls the line, whose pump looks at the loop play again:
  // end it first so that this does not come back here.
  ForgetLoop();
  Hangup();
  return true;
}

bool TagDjBaseCall::IsRecordEnded() {
  MediaHold media(mediaLock());
  if (!recording) return true;
  BoardHold hold(boardLock());
  // Asks the board about its current record id while holding both locks.
  return board().IsVoiceEnded(BoardRecordId()) != 0;
}

bool TagDjBaseCall::PlayOrConfPlayEnded() {
  MediaHold media(mediaLock());
  // A live conference play id takes precedence over the line's own play.
  return confPlayId >= 0 ? digitDrive->IsVoiceEnded(confPlayId) != 0 : IsPlayEnded();
}

int32_t TagDjBaseCall::PlayScratchVoice(const ScratchVoice& voice, int32_t break_on_key) {
  // Set only for the duration of Play, so StartPlayFile uses the scratch voice's host path instead
  // of converting the script path; it is cleared whatever Play returns.
  scratchHost_ = voice.host();
  const int32_t r = Play(voice.scriptPath(), break_on_key, 0);
  scratchHost_.clear();
  return r;
}

int32_t TagDjBaseCall::PlayOnPc(std::string_view file) {
  PlayWavOnPc(file);
  // Gives -1 whatever PlayWavOnPc does.
  return -1;
}

// Adds the bytes played since loopStartTick to loopPos: 1500 ms give 1500 × kVoiceBytesPerMs, with
// any fraction dropped. Clearing flag keeps a second call from adding the same span again.
void TagDjBaseCall::SaveLoopPos(uint8_t& flag) {
  if (!flag) return;
  loopPos +=
      static_cast<int32_t>(kVoiceBytesPerMs * (platform::GetClock().TickCount() - loopStartTick));
  flag = 0;
}

int32_t TagDjBaseCall::StartLoop(std::string_view file, uint8_t& flag, std::string& loop_file) {
  MediaHold media(mediaLock());
  const std::string name(file);  // file may be loop_file itself
  // Read before the play because a failed conference play is already traced inside StartPlayFile;
  // only a failed line play is traced here.
  const bool in_group = InConfGroup();
  // StartPlayFile takes the media lock again while this method holds it.
  int32_t r = StartPlayFile(name, 0);
  if (r < 0) {
    if (!in_group) TraceLog("StartPlayFile(" + name + ") Error : " + std::to_string(r));
    return -1;
  }
  flag = 1;
  loop_file = name;
  loopStartTick = platform::GetClock().TickCount();
  // A fresh loop starts at position 0, and SaveLoopPos measures from the loopStartTick set just
  // above.
  loopPos = 0;
  return 0;
}

// Returns -1 while the loop still plays, -2 when there is no loop file, and -3 in a conference
// group or when the play fails. loopPos is kept, so the play resumes where SaveLoopPos left it and
// later saves add to it.
int32_t TagDjBaseCall::ResumeLoop(uint8_t& flag, const std::string& loop_file) {
  MediaHold media(mediaLock());
  if (flag) return -1;
  if (loop_file.empty()) return -2;
  if (InConfGroup()) return -3;
  if (StartPlayFile(loop_file, loopPos) < 0) return -3;
  loopStartTick = platform::GetClock().TickCount();
  flag = 1;
  return 0;
}

void TagDjBaseCall::StopConfMedia() {
  MediaHold media(mediaLock());
  if (confRecordId >= 0) {
    digitDrive->ConfStopRecord(confRecordId);
    // Each id is reset to -1, so a second call stops nothing twice.
    confRecordId = -1;
  }
  if (confPlayId >= 0) {
    digitDrive->ConfStopPlay(confPlayId);
    confPlayId = -1;
  }
}

void TagDjBaseCall::FinishPendingRecord() {
  MediaHold media(mediaLock());
  // Only now is the recording's file complete.
  if (recordPending && !recordFile.empty()) ConvertRecordedFile(recordFile);
  // Cleared even when there was no file to convert.
  recordPending = 0;
}

bool TagDjBaseCall::RecordRefused(int32_t result) const {
  // With recordRefusedAtZero, as the E1 pacing sets it, a 0 from the board is a refusal and any
  // other value is accepted; otherwise only a negative result is a refusal.
  return pacing_.recordRefusedAtZero ? result == 0 : result < 0;
}

// Records until something ends it. It returns -1 when the board refuses the recording or the line
// is lost, 0 on '#' or on stopFlag, and 1 when the board ends it. Once started, the file is always
// stopped and converted, and the locks are released before the polling loop.
int32_t TagDjBaseCall::Record(std::string_view file, int32_t max_seconds, int32_t stop_on_hash) {
  int32_t r = 0;
  {
    MediaHold media(mediaLock());
    const std::string host = HostPathOrEmpty(file);
    bool refused = host.empty();
    if (!refused) {
      BoardHold hold(boardLock());
      refused = RecordRefused(BoardRecord(host, recordPos, RecordLimit(max_seconds)));
    }
    if (refused) return -1;
    recording = 1;
  }
  platform::Clock& clock = platform::GetClock();
  while (stopFlag.load() == 0) {
    if (!LineHeld()) {
      r = -1;
      break;
    }
    ReadKeys();
    if (stop_on_hash && HasKey('#')) {
      IsOnline();
      StopPlay();
      // The wait is bounded at about a second; r stays 0 whether or not the board reported the
      // end.
      WaitRecordEnd();
      r = 0;
      break;
    }
    if (IsRecordEnded()) {
      r = 1;
      break;
    }
    clock.Sleep(pacing_.recordPollMs);
  }
  StopPlay();
  ConvertRecordedFile(file);
  return r;
}

int32_t TagDjBaseCall::StartRecord(std::string_view file, int32_t max_seconds) {
  MediaHold media(mediaLock());
  recordFile.clear();
  const std::string host = HostPathOrEmpty(file);
  if (!InConfGroup()) {
    // Preset to a value RecordRefused treats as refused, so the trace shows that value when there
    // is no host path.
    int32_t r = pacing_.recordRefusedAtZero ? 0 : -1;
    if (!host.empty()) {
      BoardHold hold(boardLock());
      r = BoardRecord(host, recordPos, RecordLimit(max_seconds));
    }
    if (host.empty() || RecordRefused(r)) {
      TraceLog("Record(" + std::string(file) + ") Error : " + std::to_string(r));
      return -1;
    }
  } else {
    const int32_t group = confLine().groupId;
    // The conference call takes the limit before the position, the reverse of the board call
    // above.
    confRecordId = digitDrive->ConfRecord(group, host, RecordLimit(max_seconds), recordPos);
    if (confRecordId < 0) {
      TraceLog("ConfRecord(" + std::to_string(group) + ", " + std::string(file) +
               ") Error : " + std::to_string(confRecordId));
      confRecordId = -1;
      return -1;
    }
  }
  recording = 1;
  // recordPending and recordFile let FinishPendingRecord convert the file once the recording is
  // done.
  recordPending = 1;
  recordFile.assign(file);
  return 0;
}

// The looks come at about 100, 280, 460, 640, 820 and 1000 ms. The look at 1000 is past
// kRecordEndWaitMs, so false follows unless the board has reported the end.
bool TagDjBaseCall::WaitRecordEnd() {
  platform::Clock& clock = platform::GetClock();
  const uint32_t start = clock.TickCount();
  for (;;) {
    clock.Sleep(kRecordEndFirstMs);
    IsOnline();
    if (IsRecordEnded()) return true;
    if (clock.TickCount() - start > kRecordEndWaitMs) return false;
    clock.Sleep(kRecordEndStepMs);
  }
}

}  // namespace telephony
