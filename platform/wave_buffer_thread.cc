/*
 * Runs one device thread per device. It sleeps on changed_ until a buffer is held and, for a
 * device made with needs_start, started, then calls the subclass's Move outside the lock and posts
 * the done notice. Give, Begin, Cut and Close set the shared flags under mu_ and wake it, and Cut
 * blocks until the thread has let go of the buffer. Close joins the thread.
 */
#include "platform/wave_buffer_thread.h"

#include <algorithm>

#include "platform/clock.h"

namespace platform {
namespace {

constexpr size_t kDeviceThreadStackBytes = 0x10000;
constexpr uint64_t kMillisPerSecond = 1000;

bool OnRealClock() { return dynamic_cast<RealClock*>(&GetClock()) != nullptr; }

// Ticks from now until tick (0 when reached).
uint32_t TicksUntil(uint32_t tick) {
  // The difference is read as signed so that a wrapping tick counter still compares: with
  // TickCount 0xFFFFFFF0 and tick 0x10, ahead is 32. A tick already passed gives a negative value
  // and so 0.
  const auto ahead = static_cast<int32_t>(tick - GetClock().TickCount());
  return ahead > 0 ? static_cast<uint32_t>(ahead) : 0;
}

}  // namespace

WaveBufferThread::WaveBufferThread(const WaveFormat& format, WaveNoticeQueue* queue,
                                   bool needs_start)
    : format_(format), queue_(queue), needs_start_(needs_start), started_(!needs_start) {}

WaveBufferThread::~WaveBufferThread() = default;

int32_t WaveBufferThread::Open(const char* thread_name) {
  if (format_.bytes_per_sec == 0 || format_.block_align == 0) return kWaveBadFormat;
  if (!thread_.Start(thread_name, kDeviceThreadStackBytes, [this] { Run(); })) {
    return kWaveNoDriver;
  }
  queue_->Post(WaveNotice{WaveNoticeKind::kOpened, 0, 0});
  return kWaveOk;
}

int32_t WaveBufferThread::Give(uint8_t* data, uint32_t size, uint32_t id) {
  {
    MutexLock lock(mu_);
    if (held_) return kWaveStillPlaying;
    data_ = data;
    // Only whole blocks move: with block_align 4, a size of 10 becomes 8.
    size_ = size - size % format_.block_align;
    id_ = id;
    held_ = true;
    ready_ = GetClock().TickCount();
  }
  changed_.notify_all();
  return kWaveOk;
}

void WaveBufferThread::Begin() {
  {
    MutexLock lock(mu_);
    // Only the first Begin after construction or a Cut moves ready_ to now. A later Begin keeps
    // the tick the held buffer already has.
    if (!started_) ready_ = GetClock().TickCount();
    started_ = true;
  }
  changed_.notify_all();
}

void WaveBufferThread::Cut() {
  MutexLock lock(mu_);
  if (held_) {
    cut_ = true;
    changed_.notify_all();
    // Run clears held_ and posts the done notice before it notifies, so the notice is already
    // queued when Cut returns.
    changed_.wait(lock.native(), [this]() REQUIRES(mu_) { return !held_; });
  }
  if (needs_start_) started_ = false;
}

void WaveBufferThread::Close() {
  // closed_ is touched by the owner alone, so it takes no lock.
  if (closed_ || !thread_.joinable()) return;  // closed, or never opened
  closed_ = true;
  {
    MutexLock lock(mu_);
    closing_ = true;
  }
  changed_.notify_all();
  thread_.Join();
  queue_->Post(WaveNotice{WaveNoticeKind::kClosed, 0, 0});
}

bool WaveBufferThread::Cutting() {
  MutexLock lock(mu_);
  return cut_ || closing_;
}

bool WaveBufferThread::WaitCut(std::chrono::steady_clock::time_point until) {
  MutexLock lock(mu_);
  return changed_.wait_until(lock.native(), until,
                             [this]() REQUIRES(mu_) { return cut_ || closing_; });
}

bool WaveBufferThread::WaitCutTick(uint32_t tick) {
  if (OnRealClock()) {
    // On the real clock one tick is waited as one millisecond of steady time.
    return WaitCut(std::chrono::steady_clock::now() + std::chrono::milliseconds(TicksUntil(tick)));
  }
  MutexLock lock(mu_);
  for (;;) {
    if (cut_ || closing_) return true;
    if (TicksUntil(tick) == 0) return false;
    // Moving a test's clock sends no notification, so the loop wakes every kFakeClockLookMs to
    // read the clock again.
    changed_.wait_for(lock.native(), kFakeClockLookMs);
  }
}

uint32_t WaveBufferThread::BytesOf(uint64_t ms, uint32_t size) const {
  // This uses 64-bit arithmetic. For example, 100 ms at 11025 bytes/s gives 1102 bytes, and with
  // block_align 4 that is cut to 1100.
  const uint64_t bytes = ms * format_.bytes_per_sec / kMillisPerSecond;
  const uint64_t whole = bytes - bytes % format_.block_align;
  return static_cast<uint32_t>(std::min<uint64_t>(whole, size));
}

void WaveBufferThread::Run() {
  MutexLock lock(mu_);
  for (;;) {
    changed_.wait(lock.native(),
                  [this]() REQUIRES(mu_) { return closing_ || cut_ || (held_ && started_); });
    if (!held_) {
      if (closing_) return;
      // A cut that finds no buffer is dropped here, so it cannot end the next buffer's move early.
      cut_ = false;
      continue;
    }
    uint32_t bytes = 0;
    if (started_) {  // a cut already asked for still moves the part due
      uint8_t* data = data_;
      const uint32_t size = size_;
      const uint32_t ready = ready_;
      // The lock is let go so that Cut, Close, and Cutting or WaitCut inside Move can take it.
      // Move works on copies taken under the lock. A buffer held but never started moves 0 bytes.
      lock.Unlock();
      bytes = Move(data, size, ready);
      lock.Lock();
    }
    // Free before the notice: its receiver may give the next buffer at once.
    held_ = false;
    cut_ = false;
    queue_->Post(WaveNotice{WaveNoticeKind::kDone, id_, bytes});
    changed_.notify_all();
    if (closing_) return;
  }
}

}  // namespace platform
