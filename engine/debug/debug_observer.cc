/*
 * Keeps, for each script line, the statement it is about to run, and hands that to a window thread
 * that polls at its own pace. Each line owns one LineSlot: the run-loop hooks write the mark and
 * answer snapshot requests on the line's thread, and Queue adds the line number to a shared list
 * once until TakeUpdates drains it. A line is marked only after OpenPage, and ClosePage discards
 * its flags and snapshot; a queued line whose page has since closed is skipped when taken.
 */
#include "engine/debug/debug_observer.h"

#include "engine/script/tel_basic.h"

namespace engine {
namespace {

// A function's statement in the sub word: its index + 1, and the top bit
// when the statement before it was a call; 0 while the main flow runs.
constexpr uint32_t kAfterCallBit = 0x80000000u;

// The index is stored plus one so that 0 can mean the main flow runs; index 4 with after_call
// packs to 0x80000005.
uint32_t PackSub(int32_t index, bool after_call) {
  return (static_cast<uint32_t>(index + 1) & ~kAfterCallBit) | (after_call ? kAfterCallBit : 0u);
}

// A sub word of 0 unpacks to subIndex -1 with afterCall false; 0x80000005 unpacks to subIndex 4
// with afterCall true.
StepMark Unpack(int32_t main_index, uint32_t sub) {
  StepMark mark;
  mark.mainIndex = main_index;
  mark.subIndex = static_cast<int32_t>(sub & ~kAfterCallBit) - 1;
  mark.afterCall = (sub & kAfterCallBit) != 0;
  return mark;
}

// Snapshot rows are always in number order; a reader can re-sort them with OrderRows.
std::vector<VarRow> Rows(const TagTelBasic& script) {
  return VariableRows(script, VarOrder::kByNumber);
}

}  // namespace

// page gates every hook; queued stays set while the line sits in queue_; mainIndex and sub form
// the latest mark; snapshot is replaced only under mu.
struct DebugRunObserver::LineSlot {
  std::atomic<uint8_t> page{0};
  std::atomic<uint8_t> queued{0};
  std::atomic<uint8_t> refresh{0};
  std::atomic<uint8_t> snapshotWanted{0};
  std::atomic<uint8_t> snapshotReady{0};
  std::atomic<int32_t> mainIndex{-1};
  std::atomic<uint32_t> sub{0};
  platform::Mutex mu;
  std::shared_ptr<const DebugSnapshot> snapshot GUARDED_BY(mu);
};

// With no function running, only the main rows are filled. A function without a caller leaves the
// stack lists empty, because CallStack returns no frames then.
std::shared_ptr<DebugSnapshot> TakeDebugSnapshot(const TagTelBasic& main) {
  auto snap = std::make_shared<DebugSnapshot>();
  snap->script = &main;
  snap->mainRows = Rows(main);
  const TagTelBasic* running = main.debugView.runningFunction.load(std::memory_order_relaxed);
  if (running == nullptr) return snap;
  snap->functionHeader = running->headerText;
  snap->functionRows = Rows(*running);
  std::vector<const TagTelBasic*> frames;
  CallStack(*running, &frames);
  for (const TagTelBasic* f : frames) {
    snap->stackNames.push_back(f->name);
    snap->stackRows.push_back(Rows(*f));
  }
  return snap;
}

// A non-positive line_count allocates no slots, so every Slot lookup is null and every page
// operation does nothing.
DebugRunObserver::DebugRunObserver(const std::atomic<bool>* closing, int32_t line_count)
    : MonitorRunObserver(closing),
      slots_(new LineSlot[static_cast<size_t>(line_count > 0 ? line_count : 0)]),
      lineCount_(line_count > 0 ? line_count : 0) {}

DebugRunObserver::~DebugRunObserver() = default;

DebugRunObserver::LineSlot* DebugRunObserver::Slot(int32_t line_no) const {
  if (line_no < 0 || line_no >= lineCount_) return nullptr;
  return &slots_[static_cast<size_t>(line_no)];
}

bool DebugRunObserver::HasDebugPage(int32_t line_no) const {
  if (Closing()) return false;
  const LineSlot* slot = Slot(line_no);
  return slot != nullptr && slot->page.load(std::memory_order_relaxed) != 0;
}

bool DebugRunObserver::WatchesSteps(int32_t line_no) const {
  return MonitorRunObserver::WatchesSteps(line_no) || HasDebugPage(line_no);
}

void DebugRunObserver::OnStepMain(const TagTelBasic& script, int32_t index, std::string_view source,
                                  int32_t line_no) {
  MonitorRunObserver::OnStepMain(script, index, source, line_no);
  const LineSlot* slot = Slot(line_no);
  // Child scripts are not marked. Function steps keep this mainIndex, so a mark pairs the last
  // main statement with the running function statement.
  if (slot == nullptr || slot->page.load(std::memory_order_relaxed) == 0 || script.isChild) return;
  slots_[static_cast<size_t>(line_no)].mainIndex.store(index, std::memory_order_relaxed);
  Step(script, line_no, 0);
}

void DebugRunObserver::OnStepSub(const TagTelBasic& function, int32_t index,
                                 std::string_view source, int32_t line_no, bool is_call,
                                 bool after_call) {
  MonitorRunObserver::OnStepSub(function, index, source, line_no, is_call, after_call);
  const LineSlot* slot = Slot(line_no);
  if (slot == nullptr || slot->page.load(std::memory_order_relaxed) == 0) return;
  const TagTelBasic* main = function.owner;
  if (main == nullptr || main->isChild) return;
  Step(*main, line_no, PackSub(index, after_call));
}

// The line's thread between two statements: the mark, a snapshot asked for,
// and the line queued once for the window.
void DebugRunObserver::Step(const TagTelBasic& main, int32_t line_no, uint64_t packed) {
  LineSlot& slot = slots_[static_cast<size_t>(line_no)];
  slot.sub.store(static_cast<uint32_t>(packed), std::memory_order_relaxed);
  // Marks are queued only with auto-refresh on. A ready snapshot queues the line regardless, so
  // the window still learns of it.
  bool queue = AutoRefresh();
  if (slot.snapshotWanted.load(std::memory_order_relaxed) != 0) {
    // The snapshot is taken here, between statements. It is stored under mu before the request is
    // cleared and readiness raised.
    std::shared_ptr<const DebugSnapshot> snap = TakeDebugSnapshot(main);
    {
      platform::MutexLock lock(slot.mu);
      slot.snapshot = std::move(snap);
    }
    slot.snapshotWanted.store(0, std::memory_order_relaxed);
    slot.snapshotReady.store(1, std::memory_order_relaxed);
    queue = true;
  }
  if (queue) Queue(slot, line_no);
}

void DebugRunObserver::RefreshDebugVars(const TagTelBasic& script) {
  // A function's refresh goes to its owner's line. The refresh flag queues the line even with
  // auto-refresh off.
  const TagTelBasic* main = script.owner != nullptr ? script.owner : &script;
  LineSlot* slot = Slot(main->lineNo);
  if (slot == nullptr || slot->page.load(std::memory_order_relaxed) == 0 || main->isChild) return;
  slot->refresh.store(1, std::memory_order_relaxed);
  Queue(*slot, main->lineNo);
}

void DebugRunObserver::Queue(LineSlot& slot, int32_t line_no) {
  // The plain load skips the read-modify-write while the line is already queued. The exchange lets
  // just one caller push, so the line is listed once until TakeUpdates clears the flag.
  if (slot.queued.load(std::memory_order_relaxed) != 0 ||
      slot.queued.exchange(1, std::memory_order_acq_rel) != 0) {
    return;
  }
  platform::MutexLock lock(queueMu_);
  queue_.push_back(line_no);
}

bool DebugRunObserver::OpenPage(int32_t line_no) {
  LineSlot* slot = Slot(line_no);
  if (slot == nullptr || slot->page.load(std::memory_order_relaxed) != 0) return false;
  // The old mark is reset before the page becomes visible, so a reopened page first shows "none
  // yet".
  slot->mainIndex.store(-1, std::memory_order_relaxed);
  slot->sub.store(0, std::memory_order_relaxed);
  slot->page.store(1, std::memory_order_release);
  return true;
}

bool DebugRunObserver::ClosePage(int32_t line_no) {
  LineSlot* slot = Slot(line_no);
  // Only one of two concurrent closers succeeds. A still-queued line is dropped later by
  // TakeUpdates.
  if (slot == nullptr || slot->page.exchange(0, std::memory_order_acq_rel) == 0) return false;
  slot->snapshotWanted.store(0, std::memory_order_relaxed);
  slot->snapshotReady.store(0, std::memory_order_relaxed);
  slot->refresh.store(0, std::memory_order_relaxed);
  platform::MutexLock lock(slot->mu);
  slot->snapshot.reset();
  return true;
}

std::vector<DebugUpdate> DebugRunObserver::TakeUpdates() {
  std::vector<int32_t> lines;
  {
    platform::MutexLock lock(queueMu_);
    // Swapping holds queueMu_ only briefly, so hooks calling Queue do not wait while updates are
    // built.
    lines.swap(queue_);
  }
  std::vector<DebugUpdate> updates;
  for (int32_t line : lines) {
    LineSlot& slot = *Slot(line);
    // Taken before the mark is read: a statement after this queues again.
    slot.queued.store(0, std::memory_order_release);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (slot.page.load(std::memory_order_acquire) == 0) continue;  // closed meanwhile
    DebugUpdate u;
    u.line = line;
    u.mark = Unpack(slot.mainIndex.load(std::memory_order_relaxed),
                    slot.sub.load(std::memory_order_relaxed));
    // refresh is consumed by this take. snapshotReady stays set until the next RequestSnapshot or
    // ClosePage.
    u.refresh = slot.refresh.exchange(0, std::memory_order_relaxed) != 0;
    u.snapshot = slot.snapshotReady.load(std::memory_order_relaxed) != 0;
    updates.push_back(u);
  }
  return updates;
}

void DebugRunObserver::RequestSnapshot(int32_t line_no) {
  LineSlot* slot = Slot(line_no);
  if (slot == nullptr || slot->page.load(std::memory_order_relaxed) == 0) return;
  // Readiness is cleared first; the line's next Step takes the snapshot and raises it again.
  slot->snapshotReady.store(0, std::memory_order_relaxed);
  slot->snapshotWanted.store(1, std::memory_order_relaxed);
}

std::shared_ptr<const DebugSnapshot> DebugRunObserver::TakeSnapshot(int32_t line_no, bool* fresh) {
  LineSlot* slot = Slot(line_no);
  if (fresh != nullptr) *fresh = false;
  if (slot == nullptr) return nullptr;
  // fresh is true only when no request is pending. Until then the returned snapshot is the
  // previous one, or null.
  if (fresh != nullptr) *fresh = slot->snapshotWanted.load(std::memory_order_relaxed) == 0;
  platform::MutexLock lock(slot->mu);
  return slot->snapshot;
}

}  // namespace engine
