// Process ids: this process's own, and whether another one still runs.
// Thread-safe (no state).
#ifndef VTTEL_PLATFORM_PROCESS_ID_H_
#define VTTEL_PLATFORM_PROCESS_ID_H_

#include <cstdint>

namespace platform {

// The kernel's id of this process.
int64_t CurrentProcessId();

// False only when no process with this id runs (the kernel says so); a
// process of another user, or one the check may not see, counts as
// running. Ids that no process can have (zero, negative, too large) do
// not run.
bool ProcessRuns(int64_t pid);

}  // namespace platform

#endif  // VTTEL_PLATFORM_PROCESS_ID_H_
