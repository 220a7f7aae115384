// CpuGate: the queue of threads that wait for a quiet processor before a
// heavy step (the gates of WaitCpuIdle and of the line threads).
//
// A thread that comes to an empty gate reads the meter (CpuMeter) at once
// and goes on a reading below kCpuIdlePercent. Otherwise it queues, and the
// first thread of the queue watches the meter for all of them, one reading
// every kCpuBusyWaitMs on the installed clock: a quiet reading lets every
// queued thread go, in the order they queued; a busy one counts as one
// reading of each of them, and a thread whose readings are all spent goes
// at the next reading time without a reading. The other queued threads
// sleep without wakeups until they go or the watch passes to them, so a
// queue of thousands of lines costs the process one thread's wakeups.
//
// A thread given a stop flag leaves the queue once the flag is set: at
// once when platform::WakeStopSleepers rings after it (the watcher sleeps
// on that bell), else at the next reading time.
//
// Thread-safe. The meter and the clock in use must outlive every wait.
#ifndef VTTEL_FRAME_CPU_GATE_H_
#define VTTEL_FRAME_CPU_GATE_H_

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>

#include "platform/mutex.h"

namespace frame {

enum class CpuGateExit {
  kQuiet,    // a reading below kCpuIdlePercent
  kGaveUp,   // every reading was busy
  kStopped,  // the stop flag was set
};

struct CpuGatePass {
  CpuGateExit exit;
  // The order in which the gate let its threads go: 1 for the first.
  uint64_t turn;
};

class CpuGate {
 public:
  CpuGate() = default;
  CpuGate(const CpuGate&) = delete;
  CpuGate& operator=(const CpuGate&) = delete;

  // Waits for a quiet reading, at most readings readings (none: goes at
  // once); stop may be null. Each busy reading is followed by a wait of
  // kCpuBusyWaitMs (the last one's too), so the longest wait is readings x
  // kCpuBusyWaitMs, the first reading a little sooner when others queue.
  CpuGatePass Wait(int64_t readings, const std::atomic<bool>* stop);

  // Threads in the queue now.
  size_t Queued();

 private:
  struct Waiter {
    const std::atomic<bool>* stop;
    int64_t readings_left;  // readings still to come
    bool gone = false;
    CpuGatePass pass{CpuGateExit::kQuiet, 0};
    Waiter* prev = nullptr;
    Waiter* next = nullptr;
    std::condition_variable wake;
  };

  void Append(Waiter* w) REQUIRES(mu_);
  // Takes w out of the queue with its exit and wakes it; the next first
  // thread takes the watch.
  void LetGo(Waiter* w, CpuGateExit exit) REQUIRES(mu_);
  void LetStoppedGo() REQUIRES(mu_);
  bool AnyStopped() const REQUIRES(mu_);
  // One reading time: the spent threads go, then a reading lets all go or
  // counts against each.
  void ReadForAll() REQUIRES(mu_);
  // The watcher's look: does the reading when its time has come (0), else
  // returns the milliseconds until it.
  uint32_t ReadIfDue() REQUIRES(mu_);

  platform::Mutex mu_;
  Waiter* head_ GUARDED_BY(mu_) = nullptr;
  Waiter* tail_ GUARDED_BY(mu_) = nullptr;
  size_t queued_ GUARDED_BY(mu_) = 0;
  uint32_t next_reading_tick_ GUARDED_BY(mu_) = 0;
  uint64_t turns_ GUARDED_BY(mu_) = 0;
};

// The gate of the process's meter, which every processor gate uses.
CpuGate& ProcessCpuGate();

}  // namespace frame

#endif  // VTTEL_FRAME_CPU_GATE_H_
