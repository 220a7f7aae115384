/*
 * Runs the tick function on its own thread on a fixed schedule and rests the thread while the tick
 * reports nothing to do. mutex_ guards stop_, woken_ and resting_. The tick itself runs unlocked,
 * so Wake and Stop never wait for a running tick.
 */
#include "simboard/sim_media_clock.h"

#include <time.h>

namespace simboard {

MediaClock::MediaClock(std::chrono::milliseconds period, std::function<bool()> tick)
    : period_(period), tick_(std::move(tick)) {}

MediaClock::~MediaClock() { Stop(); }

void MediaClock::Start() {
  if (thread_.joinable()) return;
  {
    platform::MutexLock hold(mutex_);
    // Resetting stop_ lets a clock that was stopped be started again.
    stop_ = false;
  }
  thread_ = std::thread([this] { Run(); });
}

void MediaClock::Stop() {
  {
    platform::MutexLock hold(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
  // Once the thread is gone, ThreadCpuSeconds returns 0.
  have_cpu_clock_.store(false, std::memory_order_release);
}

void MediaClock::Wake() {
  bool was_resting;
  {
    platform::MutexLock hold(mutex_);
    woken_ = true;
    was_resting = resting_;
  }
  // A Wake during a tick only sets woken_, which the rest wait's predicate sees at once.
  if (was_resting) wake_.notify_all();  // a ticking clock needs no signal
}

double MediaClock::ThreadCpuSeconds() const {
  if (!have_cpu_clock_.load(std::memory_order_acquire)) return 0;
  timespec ts{};
  if (clock_gettime(cpu_clock_, &ts) != 0) return 0;
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

void MediaClock::Run() {
  if (pthread_getcpuclockid(pthread_self(), &cpu_clock_) == 0) {
    have_cpu_clock_.store(true, std::memory_order_release);
  }
  using Clock = std::chrono::steady_clock;
  Clock::time_point next = Clock::now() + period_;
  platform::MutexLock hold(mutex_);
  while (!stop_) {
    // wait_until returns the predicate, true only for stop_; a timeout means the tick is due.
    if (wake_.wait_until(hold.native(), next, [this]() REQUIRES(mutex_) { return stop_; })) break;
    // Only Wakes made from here on can cancel this tick's rest.
    woken_ = false;
    hold.Unlock();
    const bool busy = tick_();
    ticks_.fetch_add(1, std::memory_order_relaxed);
    next += period_;
    Clock::time_point now = Clock::now();
    // With a 20 ms period, the schedule restarts from now once it falls more than 1000 ms behind.
    // Within that lag, next stays in the past and ticks follow back to back.
    if (now - next > period_ * kMaxBacklog) next = now + period_;
    hold.Lock();
    if (!busy) {
      resting_ = true;
      wake_.wait(hold.native(), [this]() REQUIRES(mutex_) { return stop_ || woken_; });
      resting_ = false;
      next = Clock::now() + period_;
    }
  }
}

}  // namespace simboard
