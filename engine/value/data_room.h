// Room for script data: the check made before script data grows (text,
// dictionary entries), so that the line asking for more ends its run while
// the rest of the program lives on the memory reserve.
//
// Thread rules: one relaxed load; any thread.
#ifndef VTTEL_ENGINE_VALUE_DATA_ROOM_H_
#define VTTEL_ENGINE_VALUE_DATA_ROOM_H_

#include <new>

#include "platform/memory_reserve.h"

namespace engine {

// Throws std::bad_alloc while the program's memory reserve is given out
// (platform/memory_reserve.h), so that the line asking for more ends its run
// (and takes the reserve back once its data is given back) while the rest
// of the program lives on the reserve. The run loops turn the bad_alloc into
// the end of the line's run (engine/script/run_fault.h).
inline void CheckScriptDataRoom() {
  if (platform::MemoryLow()) throw std::bad_alloc();
}

}  // namespace engine

#endif  // VTTEL_ENGINE_VALUE_DATA_ROOM_H_
