/*
 * Implements the gate's queue as a doubly linked list of Waiter records, each on its waiting
 * thread's stack, with all of it guarded by mu_. Each waiting thread appends itself and sleeps on
 * its own condition variable. The head Waiter does the timed readings through ReadIfDue and
 * ReadForAll. LetGo unlinks a waiter, stamps its pass with the next turn, and wakes both it and
 * the new head, so the watch passes on.
 */
#include "frame/cpu_gate.h"

#include "frame/cpu_load.h"
#include "platform/change_bell.h"
#include "platform/clock.h"

namespace frame {
namespace {

bool IsSet(const std::atomic<bool>* stop) { return stop != nullptr && stop->load(); }

bool QuietReading() { return CpuMeter().GetPercentage() < kCpuIdlePercent; }

}  // namespace

CpuGatePass CpuGate::Wait(int64_t readings, const std::atomic<bool>* stop) {
  platform::MutexLock lock(mu_);
  // Every exit, even an immediate one, takes a turn number.
  if (IsSet(stop)) return CpuGatePass{CpuGateExit::kStopped, ++turns_};
  if (readings <= 0) return CpuGatePass{CpuGateExit::kGaveUp, ++turns_};
  Waiter self;
  self.stop = stop;
  self.readings_left = readings;
  if (head_ == nullptr) {
    // Nobody watches yet: this thread reads at once and then watches.
    if (QuietReading()) return CpuGatePass{CpuGateExit::kQuiet, ++turns_};
    // The immediate reading counts as one of the readings, and the next reading falls
    // kCpuBusyWaitMs later.
    --self.readings_left;
    next_reading_tick_ = platform::GetClock().TickCount() + kCpuBusyWaitMs;
  }
  Append(&self);
  platform::ChangeBell& bell = platform::StopSleepersBell();
  while (!self.gone) {
    if (head_ != &self) {
      // LetGo wakes this thread once it has gone or has become the head.
      self.wake.wait(lock.native());
      continue;
    }
    // The watch: only the watcher takes threads out of the queue, so the
    // queue is the same (perhaps longer) when it wakes.
    const uint32_t seen = bell.Count();  // before the look: no ring is missed
    const uint32_t ms = ReadIfDue();
    // A reading has just happened, so the loop checks gone again before any sleep.
    if (ms == 0) continue;
    if (!AnyStopped()) {
      // The mutex is released while sleeping so that other threads can queue meanwhile. The sleep
      // is skipped when a stop flag is already set.
      lock.Unlock();
      platform::GetClock().WaitChange(bell, seen, ms);
      lock.Lock();
    }
    LetStoppedGo();
  }
  return self.pass;
}

size_t CpuGate::Queued() {
  platform::MutexLock lock(mu_);
  return queued_;
}

void CpuGate::Append(Waiter* w) {
  w->prev = tail_;
  if (tail_ != nullptr) {
    tail_->next = w;
  } else {
    head_ = w;
  }
  tail_ = w;
  ++queued_;
}

void CpuGate::LetGo(Waiter* w, CpuGateExit exit) {
  const bool was_head = w == head_;
  (w->prev != nullptr ? w->prev->next : head_) = w->next;
  (w->next != nullptr ? w->next->prev : tail_) = w->prev;
  --queued_;
  w->gone = true;
  w->pass = CpuGatePass{exit, ++turns_};
  w->wake.notify_one();
  if (was_head && head_ != nullptr) head_->wake.notify_one();
}

bool CpuGate::AnyStopped() const {
  for (const Waiter* w = head_; w != nullptr; w = w->next) {
    if (IsSet(w->stop)) return true;
  }
  return false;
}

void CpuGate::LetStoppedGo() {
  for (Waiter* w = head_; w != nullptr;) {
    Waiter* next = w->next;
    if (IsSet(w->stop)) LetGo(w, CpuGateExit::kStopped);
    w = next;
  }
}

void CpuGate::ReadForAll() {
  const uint32_t now = platform::GetClock().TickCount();
  next_reading_tick_ += kCpuBusyWaitMs;
  // The signed difference survives tick wraparound. If the watcher is late past the next time, the
  // schedule restarts from now instead of firing readings back to back.
  if (static_cast<int32_t>(next_reading_tick_ - now) <= 0)
    next_reading_tick_ = now + kCpuBusyWaitMs;
  LetStoppedGo();
  for (Waiter* w = head_; w != nullptr;) {
    Waiter* next = w->next;
    // This waiter's readings are spent, so it goes without another reading.
    if (w->readings_left == 0) LetGo(w, CpuGateExit::kGaveUp);
    w = next;
  }
  if (head_ == nullptr) return;
  if (QuietReading()) {
    while (head_ != nullptr) LetGo(head_, CpuGateExit::kQuiet);
    return;
  }
  // A busy reading costs every remaining waiter one reading.
  for (Waiter* w = head_; w != nullptr; w = w->next) --w->readings_left;
}

uint32_t CpuGate::ReadIfDue() {
  const int32_t ahead = static_cast<int32_t>(next_reading_tick_ - platform::GetClock().TickCount());
  if (ahead > 0) return static_cast<uint32_t>(ahead);
  ReadForAll();
  return 0;
}

CpuGate& ProcessCpuGate() {
  // Never freed: the thread of a line left running at the exit may still
  // wait in it.
  static CpuGate* const gate = new CpuGate;
  return *gate;
}

}  // namespace frame
