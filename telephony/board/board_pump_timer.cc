/*
 * Runs a lazily started thread that calls pump on a fixed period while the waiter count is above
 * zero. AddWaiter raises the count and starts the thread if it is not yet running; RemoveWaiter
 * lowers it; Stop sets stop_ under mu_, wakes the thread and joins it. Run holds mu_ except while
 * pump runs, and sleeps on changed_ either until a waiter appears or until the next scheduled
 * instant.
 */
#include "telephony/board/board_pump_timer.h"

#include <chrono>

#include "platform/clock.h"

namespace telephony {
namespace {

// The timer only sleeps and calls the pump.
constexpr size_t kTimerStackBytes = 64 * 1024;

}  // namespace

BoardPumpTimer::BoardPumpTimer(uint32_t period_ms, std::function<void()> pump)
    : period_ms_(period_ms), pump_(std::move(pump)) {}

BoardPumpTimer::~BoardPumpTimer() { Stop(); }

void BoardPumpTimer::AddWaiter() {
  platform::MutexLock hold(mu_);
  // Only the step from 0 to 1 waiters can end Run's idle wait, so only that step notifies.
  if (++waiters_ == 1) changed_.notify_all();
  if (!started_ && !stop_) {
    // started_ takes Start's result, so a failed start is tried again by the next AddWaiter.
    started_ = thread_.Start("board pump", kTimerStackBytes, [this] { Run(); });
  }
}

void BoardPumpTimer::RemoveWaiter() {
  platform::MutexLock hold(mu_);
  --waiters_;
}

void BoardPumpTimer::Stop() {
  {
    platform::MutexLock hold(mu_);
    stop_ = true;
  }
  changed_.notify_all();
  // thread_ is started only under mu_ and never after stop_ is set.
  thread_.Join();
}

uint64_t BoardPumpTimer::Pumps() const {
  platform::MutexLock hold(mu_);
  return pumps_;
}

void BoardPumpTimer::Run() {
  platform::MutexLock hold(mu_);
  uint64_t next = platform::RealMonotonicMillis() + period_ms_;
  while (!stop_) {
    if (waiters_ == 0) {
      changed_.wait(hold.native(), [&]() REQUIRES(mu_) { return stop_ || waiters_ > 0; });
      // The schedule restarts from the wake, so the first pump comes one period after a waiter
      // appears.
      next = platform::RealMonotonicMillis() + period_ms_;
      continue;
    }
    const uint64_t before = platform::RealMonotonicMillis();
    // wait_for's predicate is true only for stop_, so the loop breaks only on Stop; a time-out or
    // another wake falls through to the time check.
    if (next > before && changed_.wait_for(hold.native(), std::chrono::milliseconds(next - before),
                                           [&]() REQUIRES(mu_) { return stop_; })) {
      break;
    }
    const uint64_t now = platform::RealMonotonicMillis();
    if (now < next) continue;  // woken early: wait out the rest
    next += period_ms_;
    // Example: period 20, next 100, now 145: next becomes 120, which is not after 145, so next is
    // 165 and only one pump runs for the missed periods.
    if (next <= now) next = now + period_ms_;  // held up: no burst of pumps
    if (waiters_ == 0) continue;
    ++pumps_;
    // pump runs without mu_ so that AddWaiter, RemoveWaiter, Pumps and Stop are not held up by it;
    // pumps_ is counted before the unlock.
    hold.Unlock();
    pump_();
    hold.Lock();
  }
}

}  // namespace telephony
