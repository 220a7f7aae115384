// The kernel's id of the calling thread, as the log prints it ("0x%x").
#ifndef VTTEL_PLATFORM_THREAD_ID_H_
#define VTTEL_PLATFORM_THREAD_ID_H_

#include <cstdint>

namespace platform {

uint32_t CurrentThreadId();
// Whether a thread of this process with that id still runs (false once it
// has ended; another process's thread does not count).
bool ThreadRuns(uint32_t id);

}  // namespace platform

#endif  // VTTEL_PLATFORM_THREAD_ID_H_
