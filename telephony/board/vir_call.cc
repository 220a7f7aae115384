/*
 * Implements the virtual line's call: keys come from the line's Keys cell in the monitor, Record
 * drives a TagWaveRecord, and LinkTo looks up a SIP line through the card's LineCalls. The bridge
 * (StartRtp/EndRtp) pairs the sound card's input and output with a media channel. Two threads, one
 * per direction, take device notices from their queues and rotate four buffers each way.
 * mediaRunning gates the forwarding. StartRtp sets it last and EndRtp clears it first, and the
 * threads are joined before the channel is destroyed.
 */
#include "telephony/board/vir_call.h"

#include <cstdio>
#include <cstring>

#include "frame/log.h"
#include "frame/monitor.h"
#include "platform/clock.h"
#include "platform/g711.h"
#include "telephony/board/vir_card.h"
#include "telephony/voice/wave_record.h"

namespace telephony {
namespace {

constexpr uint32_t kRecordPollMs = 30;
constexpr uint32_t kMillisPerSecond = 1000;
// Pause after the input device opens and before its first buffer is added, taken with mediaMu_
// released.
constexpr uint32_t kInputSettleMs = 80;
constexpr uint32_t kEndRtpSettleMs = 90;
constexpr int32_t kMediaStartValue = 8;
// Stack size of each media thread: 64 KiB.
constexpr size_t kMediaThreadStack = 0x10000;

// The media channel of the bridge. The SIP stack whose stream it would
// carry is not part of this system: every operation reports success and no
// voice passes.
class MediaChannel {
 public:
  // Handles count up from 1 across the process, so a created handle is never 0, which the rest of
  // the file reads as "no channel".
  static int32_t Create(int32_t* handle) {
    static std::atomic<int32_t> next{1};
    *handle = next.fetch_add(1);
    return 0;
  }
  static int32_t Start(int32_t /*handle*/, int32_t /*value*/) { return 0; }
  static int32_t Send(int32_t /*handle*/, const uint8_t* /*bytes*/, uint32_t /*count*/) {
    return 0;
  }
  // Bytes received into out: none.
  static uint32_t Receive(int32_t /*handle*/, uint8_t* /*out*/, uint32_t /*capacity*/) { return 0; }
  static void Stop(int32_t /*handle*/) {}
  static void Destroy(int32_t /*handle*/) {}
};

// A device's number in the traces.
int DeviceNumber(const void* device) {
  // Keeps the low 31 bits of the address so the number prints as a non-negative %d.
  return static_cast<int>(reinterpret_cast<uintptr_t>(device) & 0x7FFFFFFF);
}

// A quit notice or the line's stop flag ends a media thread, checked before the notice's kind is
// looked at.
bool NoticeEndsThread(const platform::WaveNotice& notice, const TagVirCall& call) {
  return notice.kind == platform::WaveNoticeKind::kQuit || call.stopFlag.load() != 0;
}

}  // namespace

TagVirCall::TagVirCall(int32_t line, TagVirCard* card) : monitorLine(line), card_(card) {
  lineNo = line;
  lineKind = engine::kLineVirtual;
  drive = card;
}

TagVirCall::~TagVirCall() {
  StopPlay();
  // The bridge is torn down only when a device or channel is left; EndMediaThreads then also joins
  // threads that a failed StartRtp left running.
  if (waveIn_ || waveOut_ || mediaChannel != 0) EndRtp();
  EndMediaThreads();
}

void TagVirCall::ClearKeys() { frame::ClearLineKeys(monitorLine); }

int32_t TagVirCall::KeysLen() {
  TagVtCall::KeysLen();  // restarts a finished loop play
  return frame::GetLineKeysLen(monitorLine);
}

uint32_t TagVirCall::ChangeCount() {
  platform::ChangeBell* keys = frame::LineKeysBell(monitorLine);
  return keys != nullptr ? keys->Count() : TagVtCall::ChangeCount();
}

void TagVirCall::WaitChange(uint32_t seen, uint32_t timeout_ms) {
  if (platform::ChangeBell* keys = frame::LineKeysBell(monitorLine)) {
    platform::GetClock().WaitChange(*keys, seen, timeout_ms);
  } else {
    TagVtCall::WaitChange(seen, timeout_ms);
  }
}

uint8_t TagVirCall::ToldChanges() {
  // Example: watchdog idle and the monitor table present gives kToldOnline | kToldKeysCell.
  return (WatchdogIdle() ? engine::kToldOnline : 0) |
         (frame::LineKeysBell(monitorLine) != nullptr ? engine::kToldKeysCell : 0);
}

void TagVirCall::WakeStopWait() {
  if (platform::ChangeBell* keys = frame::LineKeysBell(monitorLine)) keys->Ring();
}

int32_t TagVirCall::Record(std::string_view file, int32_t max_seconds, int32_t stop_on_key) {
  auto recorder =
      std::make_unique<TagWaveRecord>(file, platform::kWaveDefaultDevice, WaveTagOfLine(lineNo));
  // A non-zero status means the file could not be set up: -2 before any device is started.
  if (recorder->status() != 0) return -2;
  const int32_t started = recorder->Start();
  if (started != kRecordStarted) {
    char text[48];
    std::snprintf(text, sizeof text, "Record Start()=%d", started);
    TraceLog(text);
    return -1;
  }
  platform::Clock& clock = platform::GetClock();
  const uint32_t begin = clock.TickCount();
  // Stop only asks the recorder to finish; the loop keeps polling until IsFinished or the line
  // stops. With max_seconds 5 it stops once more than 5000 ms have passed, and the unsigned
  // subtraction stays correct across a tick wrap.
  while (stopFlag.load() == 0 && !recorder->IsFinished()) {
    if (max_seconds > 0 &&
        clock.TickCount() - begin > static_cast<uint32_t>(max_seconds) * kMillisPerSecond) {
      frame::LogAudio("Rec timeout...");
      recorder->Stop();
    } else if (stop_on_key != 0 && KeysLen() > 0) {
      frame::LogAudio("Press key...");
      recorder->Stop();
    } else {
      clock.Sleep(kRecordPollMs);
    }
  }
  // The device is closed however the loop ended, and the result is 0 even when the line's stop
  // ended it.
  recorder->CloseDevice();
  return 0;
}

int32_t TagVirCall::LinkTo(int32_t line, int32_t /*mode*/) {
  // Neither a negative line nor this line itself can be linked.
  if (line < 0 || line == lineNo) return kLinkBadLine;
  int32_t kind = kCardNone;
  const LineCalls* line_drive = card_ != nullptr ? card_->lineDrive : nullptr;
  TagVtCall* other = line_drive != nullptr ? line_drive->GetCall(line, &kind) : nullptr;
  char text[64];
  if (other == nullptr) {
    std::snprintf(text, sizeof text, "GetCall(destLine=%d) is NULL", line);
    TraceLog(text);
    return kLinkNoSipLine;
  }
  // Only a line of a SIP card is accepted; kind stays kCardNone when no line drive was asked.
  if (kind != kCardSip) {
    std::snprintf(text, sizeof text, "GetCall(destLine=%d) type=%d", line, kind);
    TraceLog(text);
    return kLinkNoSipLine;
  }
  linkedCall = other;
  return ConnectMedia(other);
}

int32_t TagVirCall::ConnectMedia(TagVtCall* other) {
  linkedCall = other;
  const int32_t r = StartRtp();
  // The other line is told to link back to this line's number. The result is StartRtp's, not the
  // other line's.
  if (other != nullptr) other->LinkTo(lineNo, 0);
  return r;
}

int32_t TagVirCall::DisconnectMedia() {
  // Not linked gives -1. Otherwise the other side is unlinked first, then play stops and the
  // bridge ends.
  if (linkedCall == nullptr) return -1;
  linkedCall->UnlinkTo(lineNo, 0);
  StopPlay();
  EndRtp();
  linkedCall = nullptr;
  return 0;
}

int32_t TagVirCall::UnlinkTo(int32_t line, int32_t /*mode*/) {
  if (line < 0) return -1;
  // -2 when the line is not the one linked.
  if (linkedCall == nullptr || line != linkedCall->lineNo) return -2;
  return DisconnectMedia();
}

int32_t TagVirCall::UnlinkAll() {
  // The result is dropped: 0 even when nothing was linked.
  DisconnectMedia();
  return 0;
}

int32_t TagVirCall::StartRtp() {
  // A running bridge is ended and old threads are joined before anything new starts. mediaRunning
  // stays 0 until both devices are up, so the threads forward nothing meanwhile.
  if (mediaChannel != 0) EndRtp();
  EndMediaThreads();
  mediaRunning.store(0);
  char text[96];
  int32_t r = MediaChannel::Create(&mediaChannel);
  std::snprintf(text, sizeof text,
                "TagVirCall::StartRtp::ms_external_channel_create : mChannel=%d, ret=%d",
                mediaChannel, r);
  TraceLog(text);
  r = MediaChannel::Start(mediaChannel, kMediaStartValue);
  std::snprintf(text, sizeof text,
                "TagVirCall::StartRtp::ms_external_channel_start : mChannel=%d, ret=%d",
                mediaChannel, r);
  TraceLog(text);

  const platform::WaveFormat alaw = platform::AlawVoiceFormat();
  const std::string tag = WaveTagOfLine(lineNo);
  // The input thread is started before the device opens, so it is already waiting on inNotices_
  // when the device posts there.
  inThread_.Start("media in", kMediaThreadStack, [this] { RunInput(); });
  platform::MutexLock lock(mediaMu_);
  r = platform::GetWaveDevices().OpenIn(platform::kWaveDefaultDevice, alaw, tag, &inNotices_,
                                        &waveIn_);
  if (r != platform::kWaveOk) {
    waveIn_.reset();
    std::snprintf(text, sizeof text, "waveInOpen Err. [%d]", r);
    TraceLog(text);
    return -1;
  }
  // The lock is released across the settle sleep so the input thread can take it.
  lock.Unlock();
  platform::GetClock().Sleep(kInputSettleMs);
  lock.Lock();
  // The device holds one buffer at a time: the four take turns (RunInput).
  waveIn_->AddBuffer(inBuffers_[0].data(), kMediaBufferBytes, 0);
  r = waveIn_->Start();
  std::snprintf(text, sizeof text, "waveInStart: hwi=%d, ret=%d", DeviceNumber(waveIn_.get()), r);
  frame::LogMsg(text);

  outThread_.Start("media out", kMediaThreadStack, [this] { RunOutput(); });
  r = platform::GetWaveDevices().OpenOut(platform::kWaveDefaultDevice, alaw, tag, &outNotices_,
                                         &waveOut_);
  if (r != platform::kWaveOk) {
    waveOut_.reset();
    std::snprintf(text, sizeof text, "waveOutOpen Err. [%d]", r);
    TraceLog(text);
    return -2;
  }
  // Output starts with silence in buffer 0 only; after that the output thread writes each next
  // buffer as one finishes.
  for (auto& buffer : outBuffers_) buffer.fill(platform::kAlawZero);
  waveOut_->Write(outBuffers_[0].data(), kMediaBufferBytes, 0);
  std::snprintf(text, sizeof text, "wave in=%d, out=%d", DeviceNumber(waveIn_.get()),
                DeviceNumber(waveOut_.get()));
  TraceLog(text);
  // An early failure return leaves this 0, so threads already started stay up but forward nothing.
  mediaRunning.store(1);
  return 0;
}

int32_t TagVirCall::EndRtp() {
  // Cleared first so both threads stop forwarding, then a 90 ms wait before the devices close.
  mediaRunning.store(0);
  TraceLog("EndRtp()1...");
  platform::GetClock().Sleep(kEndRtpSettleMs);
  char text[64];
  std::unique_ptr<platform::WaveIn> in;
  {
    platform::MutexLock lock(mediaMu_);
    // The device is moved out under the lock, so the threads find it null and add no more buffers;
    // it is destroyed outside the lock. The logged result is always 0.
    if (waveIn_) waveIn_->Reset();
    in = std::move(waveIn_);
  }
  if (in) {
    const int number = DeviceNumber(in.get());
    in.reset();
    std::snprintf(text, sizeof text, "waveInClose(%d)=%d", number, 0);
    TraceLog(text);
  }
  TraceLog("EndRtp()2...");
  std::unique_ptr<platform::WaveOut> out;
  {
    platform::MutexLock lock(mediaMu_);
    out = std::move(waveOut_);
  }
  if (out) {
    const int number = DeviceNumber(out.get());
    out.reset();
    std::snprintf(text, sizeof text, "waveOutClose(%d)=%d", number, 0);
    TraceLog(text);
  }
  EndMediaThreads();  // before the channel goes: the threads use it
  if (mediaChannel != 0) {
    MediaChannel::Stop(mediaChannel);
    MediaChannel::Destroy(mediaChannel);
    mediaChannel = 0;
  }
  TraceLog("EndRtp().");
  return 0;
}

void TagVirCall::EndMediaThreads() {
  // Only threads that were started are ended: each gets a quit notice and is joined, and its queue
  // is cleared so a later start begins empty.
  for (auto [thread, queue] :
       {std::pair{&inThread_, &inNotices_}, std::pair{&outThread_, &outNotices_}}) {
    if (!thread->joinable()) continue;
    queue->Post(platform::WaveNotice{platform::WaveNoticeKind::kQuit, 0, 0});
    thread->Join();
    queue->Clear();
  }
}

void TagVirCall::RunInput() {
  for (;;) {
    const platform::WaveNotice notice = inNotices_.Wait();
    if (NoticeEndsThread(notice, *this)) return;
    if (notice.kind == platform::WaveNoticeKind::kOpened) {
      frame::LogMsgF("in WIM_OPEN: %d", lineNo);
    } else if (notice.kind == platform::WaveNoticeKind::kClosed) {
      frame::LogMsg("MM_WIM_CLOSE");
      return;
    } else if (mediaRunning.load() != 0 && notice.bytes > 0) {
      // The slot is buffer_id mod 4. Example: buffer 3 is sent, then buffer 0 goes back to the
      // device.
      const size_t slot = notice.buffer_id % kMediaBuffersEachWay;
      MediaChannel::Send(mediaChannel, inBuffers_[slot].data(), notice.bytes);
      const size_t next = (slot + 1) % kMediaBuffersEachWay;
      platform::MutexLock lock(mediaMu_);
      if (waveIn_) {
        waveIn_->AddBuffer(inBuffers_[next].data(), kMediaBufferBytes, static_cast<uint32_t>(next));
      }
    }
  }
}

void TagVirCall::RunOutput() {
  for (;;) {
    const platform::WaveNotice notice = outNotices_.Wait();
    if (NoticeEndsThread(notice, *this)) return;
    if (notice.kind == platform::WaveNoticeKind::kOpened) {
      frame::LogMsg("MM_WOM_OPEN");
    } else if (notice.kind == platform::WaveNoticeKind::kClosed) {
      // Unlike the input thread, this thread keeps waiting after a close notice.
      frame::LogMsg("MM_WOM_CLOSE");
    } else if (mediaRunning.load() != 0 && notice.buffer_id < kMediaBuffersEachWay) {
      const size_t next = (notice.buffer_id + 1) % kMediaBuffersEachWay;
      auto& buffer = outBuffers_[next];
      // A short receive is replaced by silence. The channel here receives nothing, so every buffer
      // sent out is silent.
      if (MediaChannel::Receive(mediaChannel, buffer.data(), kMediaBufferBytes) <
          kMediaBufferBytes) {
        buffer.fill(platform::kAlawZero);
      }
      platform::MutexLock lock(mediaMu_);
      if (waveOut_) {
        waveOut_->Write(buffer.data(), kMediaBufferBytes, static_cast<uint32_t>(next));
      }
    }
  }
}

}  // namespace telephony
