// The database client libraries that the line drive loads when the system is
// built and frees when it is deleted. Each back end that needs one registers
// its load/free pair under its slot; the slot fixes the order:
//   load: MySQL, the maker's database client, SQL Server;
//   free: the maker's database client, MySQL, SQL Server.
// A slot without a registered pair is skipped. Loading nests: only the first
// LoadClientLibraries opens a load cycle and only the matching last
// FreeClientLibraries closes it, so a program that builds the drive and a
// tool that loads for itself never free under each other.
//
// A cycle loads its libraries at once (the line drive) or each at the first
// open of its type (vtsrun, whose scripts mostly open none): a back end calls
// UseClientLibrary before it reads its library's table, and the loader of
// that slot runs then, once per cycle, with its traces (a library that does
// not load is tried once and stays missing until the cycle closes).
//
// Thread rules: registration at start-up, before any load; loading, using
// and freeing from any thread, serialised by the registry's lock (a loader
// must not call back into the registry).
#ifndef VTTEL_ENGINE_CLIENT_LIBRARIES_H_
#define VTTEL_ENGINE_CLIENT_LIBRARIES_H_

#include <cstdint>

namespace engine {

enum class ClientLibrarySlot : int { kMySql = 0, kWrnDb = 1, kSqlServer = 2 };
inline constexpr int kClientLibrarySlots = 3;

// When the loaders of a load cycle run.
enum class ClientLoad { kNow, kOnFirstUse };

// A loader gives 0 when the library is usable, a negative code otherwise
// (it traces why); a freer forgets the library.
using ClientLibraryLoad = int32_t (*)();
using ClientLibraryFree = void (*)();

// Registers (or replaces) the pair of a slot.
void RegisterClientLibrary(ClientLibrarySlot slot, ClientLibraryLoad load, ClientLibraryFree free);
// Opens the load cycle (first caller only): kNow runs the registered loaders
// in load order; kOnFirstUse leaves each to the first UseClientLibrary of
// its slot. A nested kNow runs the loaders still waiting for their use.
void LoadClientLibraries(ClientLoad when = ClientLoad::kNow);
// Before a back end reads its library's table: the slot's loader runs when
// it waits for its first use in the open cycle; otherwise nothing.
void UseClientLibrary(ClientLibrarySlot slot);
// Closes the load cycle (last caller only): the freers of the slots whose
// loaders ran, in free order.
void FreeClientLibraries();

}  // namespace engine

#endif  // VTTEL_ENGINE_CLIENT_LIBRARIES_H_
