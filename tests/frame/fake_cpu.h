// Test doubles for the processor gates: a processor-time source whose busy
// share a test sets, a FakeClock whose sleeps wait for the test, and the
// bounded wait of the gates' tests.
//
// Thread rules: FakeCpu's source may be read from any thread (the meter
// reads it under its own lock); set_percent from any thread. SteppedClock
// is thread-safe.
#ifndef VTTEL_TESTS_FRAME_FAKE_CPU_H_
#define VTTEL_TESTS_FRAME_FAKE_CPU_H_

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

#include "frame/cpu_load.h"
#include "platform/clock.h"

namespace frame_test {

// A processor-time source that a test drives: each reading adds the busy
// share of the ticks of clock that passed since the last reading.
class FakeCpu {
 public:
  explicit FakeCpu(platform::Clock* clock) : clock_(clock), last_tick_(clock->TickCount()) {}
  frame::GetCPUPercentage::CpuTimeSource Source() {
    return [this](uint64_t* ms) {
      const uint32_t now = clock_->TickCount();
      cpu_ms_ +=
          static_cast<uint64_t>(now - last_tick_) * static_cast<uint64_t>(percent_.load()) / 100u;
      last_tick_ = now;
      *ms = cpu_ms_;
      ++readings_;
      return true;
    };
  }
  void set_percent(int p) { percent_ = p; }
  int readings() const { return readings_; }

 private:
  platform::Clock* clock_;
  uint32_t last_tick_;
  uint64_t cpu_ms_ = 0;
  std::atomic<int> percent_{0};
  std::atomic<int> readings_{0};
};

// A FakeClock whose every sleep waits until the test lets it go with Step,
// and then moves the clock by its length: the test decides when each
// kCpuBusyWaitMs of a gate's watcher has passed.
class SteppedClock : public platform::FakeClock {
 public:
  static constexpr int kWaitMs = 10000;

  using FakeClock::FakeClock;

  bool Sleep(uint32_t ms, const std::atomic<bool>* stop = nullptr) override {
    {
      std::unique_lock<std::mutex> lock(mu_);
      ++sleepers_;
      changed_.notify_all();
      changed_.wait(lock, [this] { return permits_ > 0 || free_; });
      if (!free_) --permits_;
      --sleepers_;
      ++steps_;
      changed_.notify_all();
    }
    return FakeClock::Sleep(ms, stop);
  }

  // Waits (at most kWaitMs) until a thread sleeps, and lets it go; false
  // when nobody came to sleep.
  bool Step() {
    std::unique_lock<std::mutex> lock(mu_);
    if (!changed_.wait_for(lock, std::chrono::milliseconds(kWaitMs),
                           [this] { return sleepers_ > 0; })) {
      return false;
    }
    const int64_t target = steps_ + 1;
    ++permits_;
    changed_.notify_all();
    return changed_.wait_for(lock, std::chrono::milliseconds(kWaitMs),
                             [this, target] { return steps_ >= target; });
  }

  // Lets every sleep go at once from now on, as a FakeClock does (so that
  // a failed test's threads end).
  void Free() {
    std::lock_guard<std::mutex> lock(mu_);
    free_ = true;
    changed_.notify_all();
  }

  // Threads sleeping now.
  int sleepers() {
    std::lock_guard<std::mutex> lock(mu_);
    return sleepers_;
  }

  // Waits (at most kWaitMs) until a thread sleeps: true when one does.
  bool WaitSleeper() {
    std::unique_lock<std::mutex> lock(mu_);
    return changed_.wait_for(lock, std::chrono::milliseconds(kWaitMs),
                             [this] { return sleepers_ > 0; });
  }

 private:
  std::mutex mu_;
  std::condition_variable changed_;
  int sleepers_ = 0;
  int permits_ = 0;
  int64_t steps_ = 0;
  bool free_ = false;
};

// Polls every 2 ms until done() or SteppedClock::kWaitMs: true when done.
inline bool WaitUntil(const std::function<bool()>& done) {
  const auto end =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(SteppedClock::kWaitMs);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

}  // namespace frame_test

#endif  // VTTEL_TESTS_FRAME_FAKE_CPU_H_
