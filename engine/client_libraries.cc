/*
 * Keeps one load/free pair per slot in a process-wide registry behind one mutex, together with a
 * count of nested load cycles. The first LoadClientLibraries marks every slot as waiting. Loaders
 * then run either at once in load order or one at a time through UseClientLibrary, and each runs
 * at most once per cycle because LoadWaiting marks the slot loaded before it calls the loader. The
 * last matching FreeClientLibraries calls the freers of the loaded slots in free order and takes
 * every slot out of the cycle.
 */
#include "engine/client_libraries.h"

#include <array>
#include <mutex>

#include "platform/mutex.h"

namespace engine {
namespace {

// Where a slot stands in the load cycle.
enum class SlotState { kOutOfCycle, kWaitingForUse, kLoaded };

struct Pair {
  ClientLibraryLoad load = nullptr;
  ClientLibraryFree free = nullptr;
  SlotState state = SlotState::kOutOfCycle;
};

struct Registry {
  platform::Mutex mu;
  std::array<Pair, kClientLibrarySlots> pairs GUARDED_BY(mu);
  int loads GUARDED_BY(mu) = 0;
};

Registry& GetRegistry() {
  // Allocated on first use and never deleted, so no destructor runs for it at exit.
  static Registry* registry = new Registry;
  return *registry;
}

constexpr std::array<ClientLibrarySlot, kClientLibrarySlots> kLoadOrder = {
    ClientLibrarySlot::kMySql, ClientLibrarySlot::kWrnDb, ClientLibrarySlot::kSqlServer};
constexpr std::array<ClientLibrarySlot, kClientLibrarySlots> kFreeOrder = {
    ClientLibrarySlot::kWrnDb, ClientLibrarySlot::kMySql, ClientLibrarySlot::kSqlServer};

// Loads the slot's library when it waits for its first use.
void LoadWaiting(Registry& r, ClientLibrarySlot slot) REQUIRES(r.mu) {
  Pair& p = r.pairs[static_cast<size_t>(slot)];
  if (p.state != SlotState::kWaitingForUse) return;
  // The state changes before the loader runs and whatever the loader returns, so a loader that
  // fails is not tried again until the cycle closes.
  p.state = SlotState::kLoaded;
  if (p.load != nullptr) p.load();
}

}  // namespace

void RegisterClientLibrary(ClientLibrarySlot slot, ClientLibraryLoad load, ClientLibraryFree free) {
  Registry& r = GetRegistry();
  platform::MutexLock lock(r.mu);
  Pair& p = r.pairs[static_cast<size_t>(slot)];
  p.load = load;
  p.free = free;
}

void LoadClientLibraries(ClientLoad when) {
  Registry& r = GetRegistry();
  platform::MutexLock lock(r.mu);
  // Only the first of the nested calls resets the states. A later call keeps them, so a nested
  // kNow runs only the slots still waiting, and skips those already loaded.
  if (r.loads++ == 0) {
    for (Pair& p : r.pairs) p.state = SlotState::kWaitingForUse;
  }
  if (when == ClientLoad::kOnFirstUse) return;
  for (ClientLibrarySlot slot : kLoadOrder) LoadWaiting(r, slot);
}

void UseClientLibrary(ClientLibrarySlot slot) {
  Registry& r = GetRegistry();
  platform::MutexLock lock(r.mu);
  LoadWaiting(r, slot);
}

void FreeClientLibraries() {
  Registry& r = GetRegistry();
  platform::MutexLock lock(r.mu);
  // With no cycle open the call does nothing, so the count never drops below zero. Otherwise only
  // the call that brings the count to zero frees anything.
  if (r.loads == 0 || --r.loads > 0) return;
  for (ClientLibrarySlot slot : kFreeOrder) {
    Pair& p = r.pairs[static_cast<size_t>(slot)];
    if (p.state == SlotState::kLoaded && p.free != nullptr) p.free();
  }
  for (Pair& p : r.pairs) p.state = SlotState::kOutOfCycle;
}

}  // namespace engine
