// The waits of the line threads before their first run: the drive's started
// flag and the processor gates, with many lines waiting at once.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "frame/cpu_gate.h"
#include "frame/cpu_load.h"
#include "platform/clock.h"
#include "telephony/tel_line_threads.h"
#include "tests/frame/fake_cpu.h"

namespace telephony {
namespace {

using frame_test::WaitUntil;

constexpr int kLines = 8;
// kLines threads running wait, each counted when it starts waiting and
// when it has returned true. end runs before they are joined (it ends
// their waits whatever failed).
class Waiters {
 public:
  Waiters(const std::function<bool()>& wait, std::function<void()> end) : end_(std::move(end)) {
    for (int i = 0; i < kLines; ++i) {
      threads_.emplace_back([this, wait] {
        ++entered_;
        if (wait()) ++passed_;
        ++returned_;
      });
    }
  }
  ~Waiters() {
    end_();
    for (std::thread& t : threads_) t.join();
  }
  int entered() const { return entered_.load(); }
  int returned() const { return returned_.load(); }
  int passed() const { return passed_.load(); }

 private:
  std::function<void()> end_;
  std::atomic<int> entered_{0}, returned_{0}, passed_{0};
  std::vector<std::thread> threads_;
};

// The run threads sleep until the flag is set, on no clock: a test's clock
// is never slept on while they wait, and all of them go once it is set.
TEST(LineStartTest, TheStartedFlagWakesAllItsWaitersOnlyWhenSet) {
  platform::FakeClock clock;
  platform::ScopedClock scoped(&clock);
  struct Case {
    bool started;  // else halted
  } cases[] = {{true}, {false}};
  for (const Case& c : cases) {
    LineRunFlags flags;
    flags.SetStarted(false);
    Waiters waiters([&flags] { return flags.WaitStarted(); }, [&flags] { flags.SetHalt(true); });
    ASSERT_TRUE(WaitUntil([&] { return waiters.entered() == kLines; }));
    EXPECT_EQ(waiters.returned(), 0);
    if (c.started) {
      flags.SetStarted(true);
    } else {
      flags.SetHalt(true);
    }
    ASSERT_TRUE(WaitUntil([&] { return waiters.returned() == kLines; })) << c.started;
    EXPECT_EQ(waiters.passed(), c.started ? kLines : 0);
  }
  EXPECT_EQ(clock.SleepCalls(), 0u);
}

// Lines queued at the processor gate: one of them watches the meter (one
// thread sleeps on the clock), the others sleep until they go; a halt ends
// all their waits.
TEST(LineStartTest, LinesAtTheProcessorGateWaitOnOneWatcherAndEndAtAHalt) {
  frame_test::SteppedClock clock;
  platform::ScopedClock scoped_clock(&clock);
  frame_test::FakeCpu cpu(&clock);
  cpu.set_percent(90);
  frame::GetCPUPercentage meter(cpu.Source());
  frame::ScopedCpuMeter scoped_meter(&meter);
  clock.Advance(500);
  ASSERT_GE(meter.GetPercentage(), frame::kCpuIdlePercent);
  LineRunFlags flags;
  {
    Waiters waiters(
        [&flags] { return WaitCpuQuiet(kCompileGateTries, kCompileGateMs, flags.halt); },
        [&clock] { clock.Free(); });
    ASSERT_TRUE(WaitUntil([&] { return frame::ProcessCpuGate().Queued() == kLines; }));
    for (int step = 0; step < 3; ++step) {
      ASSERT_TRUE(clock.Step());
      ASSERT_TRUE(clock.WaitSleeper());
      EXPECT_EQ(clock.sleepers(), 1);
    }
    EXPECT_EQ(waiters.returned(), 0);
    flags.SetHalt(true);
    ASSERT_TRUE(clock.Step());  // the watcher's sleep on this clock ends at its step
    ASSERT_TRUE(WaitUntil([&] { return waiters.returned() == kLines; }));
    EXPECT_EQ(waiters.passed(), 0);
  }
  EXPECT_EQ(frame::ProcessCpuGate().Queued(), 0u);
}

}  // namespace
}  // namespace telephony
