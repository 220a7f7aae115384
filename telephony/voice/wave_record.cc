/*
 * Records voice from a wave-in device into a file whose header sizes read 0 until the destructor
 * writes them. The constructor opens the file and writes that header, and Start ends any earlier
 * run, starts the notice thread, opens the device and queues its single buffer. Each device notice
 * is handled by RunNotices under mu_, where OnFilled appends the filled buffer and hands it back
 * until stopping_ is set. Stop sets stopping_, resets the device and waits for the thread to drop
 * device_, and EndThread then posts kQuit and joins.
 */
#include "telephony/voice/wave_record.h"

#include <chrono>

#include "frame/log.h"
#include "platform/host_path.h"
#include "platform/message_service.h"
#include "telephony/voice/voice_wav.h"

namespace telephony {
namespace {

constexpr size_t kRecorderThreadStack = 0x10000;
// Bounds Stop's wait for the notice thread to give up the device; after it, Stop marks the
// recording finished anyway.
constexpr std::chrono::milliseconds kStopWaitMs{5000};
constexpr char kRecordCaption[] = "出错了Record()";
constexpr uint32_t kRiffSizeBytes = 4;

// The header with both sizes 0, as it stands while recording.
std::string RecordingHeader() {
  // The header is built for a payload of 0 bytes, and the RIFF size field is then zeroed as well,
  // so both sizes read 0 while recording.
  std::string header = platform::WavHeaderBytes(platform::VoiceFormat(platform::kWaveTagPcm), 0,
                                                platform::WavHeaderForm::k48);
  header.replace(platform::kRiffSizeOffset, kRiffSizeBytes, kRiffSizeBytes, '\0');
  return header;
}

}  // namespace

// The default device gets buffers of 20480 bytes and any other device gets 4096.
TagWaveRecord::TagWaveRecord(std::string_view file, int32_t device, std::string tag)
    : device_id_(device),
      tag_(std::move(tag)),
      file_name_(file),
      buffer_size_(device == platform::kWaveDefaultDevice ? kRecordDefaultBuffer
                                                          : kRecordOtherBuffer) {
  file_ = platform::OpenHostFile(file, "w+b");
  if (file_ == nullptr) {
    platform::ShowMessage("无法创建'" + file_name_ + "'", kRecordCaption);
    // file_ stays null, so a later Start returns kRecordNoFile.
    status_ = -1;
    return;
  }
  const std::string header = RecordingHeader();
  std::fwrite(header.data(), 1, header.size(), file_);
  std::fflush(file_);
}

// Stop and EndThread run first, so no notice can still append while the sizes are written; a run
// that wrote no voice keeps both sizes at 0.
TagWaveRecord::~TagWaveRecord() {
  Stop();
  EndThread();
  platform::MutexLock lock(mu_);
  if (file_ == nullptr) return;
  if (total() > 0) WriteWavSizes(file_, kRecordHeaderBytes, total());
  std::fclose(file_);
}

// Any earlier run is stopped and its thread joined before the shared state below is reset.
int32_t TagWaveRecord::Start() {
  Stop();
  EndThread();
  platform::MutexLock lock(mu_);
  if (file_ == nullptr) {
    frame::LogAudio("wavFp==NULL");
    return kRecordNoFile;
  }
  finished_.store(false);
  stopping_ = false;
  write_failed_ = false;
  total_.store(0);
  buffer_.assign(buffer_size_, 0);
  // The thread starts before the device opens, so every notice the device posts has a reader.
  if (!thread_.Start("wave record", kRecorderThreadStack, [this] { RunNotices(); })) {
    SetFinished();
    frame::LogAudio("CreateThread() Err.");
    return kRecordNoThread;
  }
  const int32_t opened = platform::GetWaveDevices().OpenIn(device_id_, platform::Pcm16VoiceFormat(),
                                                           tag_, &notices_, &device_);
  if (opened != platform::kWaveOk) {
    // device_ is cleared so that Stop and OnFilled find no device to reset or requeue.
    device_.reset();
    SetFinished();
    char text[80];
    std::snprintf(text, sizeof text, "waveInOpen Err. devId=%d, mmRes=%d", device_id_, opened);
    frame::LogAudio(text);
    return kRecordNoDevice;
  }
  // Only this one buffer is queued, and recording goes on only while OnFilled hands it back.
  device_->AddBuffer(buffer_.data(), buffer_size_, 0);
  device_->Start();
  frame::LogAudio("Rec Start...");
  return kRecordStarted;
}

void TagWaveRecord::OnFilled(uint32_t bytes) {
  const bool keep = bytes > 0 && file_ != nullptr;
  size_t written = 0;
  if (keep) {
    // Flushed at once: a failure shows with its buffer, not at the close.
    written = std::fwrite(buffer_.data(), 1, bytes, file_);
    // A failed flush or a stream error counts the whole buffer as unwritten. For example, with
    // 4096 bytes filled and a failing flush, total_ does not grow and the failure is logged once.
    if (std::fflush(file_) != 0 || std::ferror(file_) != 0) written = 0;
  }
  // The buffer goes back to the device before the count moves, so that a
  // count that took in a filled buffer means the next one is recording.
  const bool more = !stopping_ && device_;
  if (more) device_->AddBuffer(buffer_.data(), buffer_size_, 0);
  if (keep) {
    total_.fetch_add(static_cast<uint32_t>(written));
    if (written != bytes && !write_failed_) {
      write_failed_ = true;
      frame::LogAlwaysF("Record: writing \"%s\" failed after %u bytes of voice.",
                        file_name_.c_str(), total());
    }
  }
  // Once the buffer is not requeued, the recording is over.
  if (!more) SetFinished();
}

void TagWaveRecord::RunNotices() {
  for (;;) {
    const platform::WaveNotice notice = notices_.Wait();
    if (notice.kind == platform::WaveNoticeKind::kQuit) return;
    std::unique_ptr<platform::WaveIn> closed;
    {
      platform::MutexLock lock(mu_);
      if (notice.kind == platform::WaveNoticeKind::kDone) OnFilled(notice.bytes);
      if (notice.kind == platform::WaveNoticeKind::kClosed) SetFinished();
      // device_ is moved out under the lock but destroyed outside it, and Stop's wait ends only
      // when device_ is empty.
      if (stopping_ && IsFinished()) closed = std::move(device_);
    }
    if (closed) {
      closed.reset();  // closes the device
      changed_.notify_all();
    }
    // The thread can end here without reading kQuit, which is why EndThread clears the queue after
    // the join.
    if (IsFinished()) return;
  }
}

void TagWaveRecord::SetFinished() {
  finished_.store(true, std::memory_order_release);
  changed_.notify_all();
}

void TagWaveRecord::Stop() {
  platform::MutexLock lock(mu_);
  if (device_) {
    stopping_ = true;
    device_->Reset();
    changed_.wait_for(lock.native(), kStopWaitMs,
                      [this]() REQUIRES(mu_) { return IsFinished() && !device_; });
  }
  // This runs even when there was no device or the wait timed out, so IsFinished is true once Stop
  // returns.
  SetFinished();
}

void TagWaveRecord::CloseDevice() {
  std::unique_ptr<platform::WaveIn> device;
  {
    platform::MutexLock lock(mu_);
    device = std::move(device_);
  }
}

void TagWaveRecord::EndThread() {
  if (!thread_.joinable()) return;
  notices_.Post(platform::WaveNotice{platform::WaveNoticeKind::kQuit, 0, 0});
  thread_.Join();
  // Notices left by the ended recording are of no use to the next.
  notices_.Clear();
}

}  // namespace telephony
