/*
 * Measures the process's CPU time as a percentage of elapsed clock ticks, lets a scope install a
 * different meter, and builds WaitCpuIdle and SleepTicks on the installed clock.
 */
#include "frame/cpu_load.h"

#include <atomic>

#include "frame/cpu_gate.h"
#include "platform/clock.h"
#include "platform/cpu_time.h"

namespace frame {
namespace {

std::atomic<GetCPUPercentage*>& InstalledMeter() {
  static GetCPUPercentage real;
  static std::atomic<GetCPUPercentage*> meter{&real};
  return meter;
}

}  // namespace

GetCPUPercentage::GetCPUPercentage() : GetCPUPercentage(platform::ProcessCpuMillis) {}

GetCPUPercentage::GetCPUPercentage(CpuTimeSource source) : source_(std::move(source)) {
  // When there is no source or the first read fails, GetPercentage returns 0 on every call.
  usable_ = source_ && source_(&last_cpu_ms_);
  last_tick_ = platform::GetClock().TickCount();
}

int32_t GetCPUPercentage::GetPercentage() {
  if (!usable_) return 0;
  platform::MutexLock lock(mu_);
  const uint32_t now = platform::GetClock().TickCount();
  const uint32_t elapsed = now - last_tick_;
  // The value is refreshed only once kCpuMeasureMs have passed. For example, 50 CPU ms over 200
  // elapsed ms gives 25.
  if (elapsed >= kCpuMeasureMs) {
    uint64_t cpu_ms = 0;
    if (source_(&cpu_ms)) {
      int64_t used = static_cast<int64_t>(cpu_ms) - static_cast<int64_t>(last_cpu_ms_);
      last_percent_ = static_cast<int32_t>(used * 100 / static_cast<int64_t>(elapsed));
      last_cpu_ms_ = cpu_ms;
      last_tick_ = now;
    }
  }
  return last_percent_;
}

GetCPUPercentage& CpuMeter() { return *InstalledMeter().load(std::memory_order_acquire); }

ScopedCpuMeter::ScopedCpuMeter(GetCPUPercentage* meter)
    : previous_(InstalledMeter().exchange(meter, std::memory_order_acq_rel)) {}

ScopedCpuMeter::~ScopedCpuMeter() { InstalledMeter().store(previous_, std::memory_order_release); }

void WaitCpuIdle(int tries, int ms) {
  // The gate is allowed tries x 10 readings, and the extra sleep follows only a quiet exit.
  const CpuGatePass pass = ProcessCpuGate().Wait(static_cast<int64_t>(tries) * 10, nullptr);
  if (pass.exit == CpuGateExit::kQuiet && ms > 0) {
    platform::GetClock().Sleep(static_cast<uint32_t>(ms));
  }
}

uint32_t SleepTicks(uint32_t ms) {
  platform::Clock& clock = platform::GetClock();
  const uint32_t start = clock.TickCount();
  uint32_t elapsed = 0;
  // The loop sleeps at least one step even for ms 0, and it returns the elapsed time actually
  // measured, which can exceed ms.
  do {
    clock.Sleep(kSleepTickStepMs);
    elapsed = clock.TickCount() - start;
  } while (elapsed < ms);
  return elapsed;
}

}  // namespace frame
