// The processor gate with many threads queued: the order in which they go,
// each thread's own count of readings, and stops while they wait.
#include "frame/cpu_gate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "frame/cpu_load.h"
#include "platform/clock.h"
#include "tests/frame/fake_cpu.h"

namespace frame {
namespace {

using frame_test::FakeCpu;
using frame_test::SteppedClock;
using frame_test::WaitUntil;

// A thread waiting at a gate, and what it got.
class GateThread {
 public:
  GateThread(CpuGate& gate, int64_t readings, const std::atomic<bool>* stop)
      : thread_([this, &gate, readings, stop] {
          pass_ = gate.Wait(readings, stop);
          done_ = true;
        }) {}
  ~GateThread() { thread_.join(); }
  bool done() const { return done_.load(); }
  const CpuGatePass& pass() const { return pass_; }

 private:
  CpuGatePass pass_{CpuGateExit::kQuiet, 0};
  std::atomic<bool> done_{false};
  std::thread thread_;
};

// A gate of its own on a meter that the test drives, on a clock whose
// sleeps the test lets go one by one.
class SteppedGateTest : public ::testing::Test {
 protected:
  SteppedGateTest() {
    cpu_.set_percent(90);
    clock_.Advance(500);
    meter_.GetPercentage();  // measured busy: the next measurement is due in 400 ms
  }
  ~SteppedGateTest() override { clock_.Free(); }  // the threads end, whatever failed

  // Starts a thread at the gate and waits until it has queued.
  GateThread* Queue(int64_t readings) {
    const size_t before = gate_.Queued();
    threads_.push_back(std::make_unique<GateThread>(gate_, readings, nullptr));
    EXPECT_TRUE(WaitUntil([&] { return gate_.Queued() == before + 1; }));
    return threads_.back().get();
  }

  SteppedClock clock_;
  platform::ScopedClock scoped_clock_{&clock_};
  FakeCpu cpu_{&clock_};
  GetCPUPercentage meter_{cpu_.Source()};
  ScopedCpuMeter scoped_meter_{&meter_};
  CpuGate gate_;
  std::vector<std::unique_ptr<GateThread>> threads_;
};

TEST_F(SteppedGateTest, QueuedThreadsGoInTheOrderTheyQueuedWhenTheMeterFalls) {
  std::vector<GateThread*> threads;
  for (int i = 0; i < 6; ++i) threads.push_back(Queue(400));
  ASSERT_TRUE(clock_.Step());  // 320 ms: the meter still holds its busy reading
  ASSERT_TRUE(clock_.WaitSleeper());
  EXPECT_EQ(gate_.Queued(), 6u);
  cpu_.set_percent(10);
  ASSERT_TRUE(clock_.Step());  // 640 ms: measured anew, quiet
  for (size_t i = 0; i < threads.size(); ++i) {
    ASSERT_TRUE(WaitUntil([&] { return threads[i]->done(); })) << i;
    EXPECT_EQ(threads[i]->pass().exit, CpuGateExit::kQuiet) << i;
    EXPECT_EQ(threads[i]->pass().turn, i + 1) << i;
  }
  EXPECT_EQ(gate_.Queued(), 0u);
  // A thread that comes to the gate now reads the meter at once and goes.
  EXPECT_EQ(gate_.Wait(400, nullptr).exit, CpuGateExit::kQuiet);
}

// The compile gate's 400 readings and the run gate's 200 in one queue on a
// meter that stays busy: each goes after its own readings, the one that
// queued second first, and the watch passes to the one left.
TEST_F(SteppedGateTest, EachThreadGoesAfterItsOwnReadingsWhileTheMeterStaysBusy) {
  GateThread* compile = Queue(400);  // reads at once: 399 readings to come
  GateThread* run = Queue(200);      // queued behind it: its 200 readings to come
  for (int step = 0; step < 200; ++step) ASSERT_TRUE(clock_.Step()) << step;
  ASSERT_TRUE(clock_.WaitSleeper());
  EXPECT_EQ(gate_.Queued(), 2u);
  ASSERT_TRUE(clock_.Step());  // the reading time after the run gate's last reading
  ASSERT_TRUE(WaitUntil([&] { return run->done(); }));
  EXPECT_EQ(run->pass().exit, CpuGateExit::kGaveUp);
  EXPECT_EQ(gate_.Queued(), 1u);
  for (int step = 201; step < 399; ++step) ASSERT_TRUE(clock_.Step()) << step;
  ASSERT_TRUE(clock_.WaitSleeper());
  EXPECT_EQ(gate_.Queued(), 1u);
  ASSERT_TRUE(clock_.Step());  // the 400th wait of kCpuBusyWaitMs
  ASSERT_TRUE(WaitUntil([&] { return compile->done(); }));
  EXPECT_EQ(compile->pass().exit, CpuGateExit::kGaveUp);
  EXPECT_EQ(clock_.SleptMillis(), 400u * kCpuBusyWaitMs);
  EXPECT_EQ(gate_.Queued(), 0u);
}

// On the real clock: a stop rung by WakeStopSleepers takes the stopped
// threads out of the queue at once, the watcher among them; the thread
// without a stop flag takes the watch and goes when the meter falls.
TEST(CpuGateTest, AStopEndsTheWaitsOfItsThreadsAndTheOthersWaitOn) {
  platform::Clock& clock = platform::GetClock();
  FakeCpu cpu(&clock);
  cpu.set_percent(400);
  GetCPUPercentage meter(cpu.Source());
  ScopedCpuMeter scoped(&meter);
  ASSERT_TRUE(WaitUntil([&] { return meter.GetPercentage() >= kCpuIdlePercent; }));
  CpuGate gate;
  std::atomic<bool> stop{false};
  std::vector<std::unique_ptr<GateThread>> stopped;
  stopped.push_back(std::make_unique<GateThread>(gate, 400, &stop));  // the watcher
  ASSERT_TRUE(WaitUntil([&] { return gate.Queued() == 1; }));
  auto other = std::make_unique<GateThread>(gate, 400, nullptr);
  ASSERT_TRUE(WaitUntil([&] { return gate.Queued() == 2; }));
  for (int i = 0; i < 3; ++i) stopped.push_back(std::make_unique<GateThread>(gate, 400, &stop));
  ASSERT_TRUE(WaitUntil([&] { return gate.Queued() == 5; }));
  stop = true;
  platform::WakeStopSleepers();
  for (auto& t : stopped) {
    ASSERT_TRUE(WaitUntil([&] { return t->done(); }));
    EXPECT_EQ(t->pass().exit, CpuGateExit::kStopped);
  }
  EXPECT_EQ(gate.Queued(), 1u);
  EXPECT_FALSE(other->done());
  cpu.set_percent(0);
  ASSERT_TRUE(WaitUntil([&] { return other->done(); }));
  EXPECT_EQ(other->pass().exit, CpuGateExit::kQuiet);
  // A stop set before the wait: no reading, no queue.
  EXPECT_EQ(gate.Wait(400, &stop).exit, CpuGateExit::kStopped);
}

}  // namespace
}  // namespace frame
