// MapReferencePoint: where a thread stands in the map references it has
// asked for, so that a run can tell that no value it wrote came to hold a
// map since an earlier point.
//
// A value comes to hold a map only through TagMapObject::AddRef (map_table.h;
// the copies made for reading aside), which counts every call on its
// thread, whatever its outcome. Between two equal points of one thread no
// value written on that thread came to hold a map. A thread's count starts,
// at its first reference, from a base of its own (kThreadCountSpan apart),
// so a thread that gets the thread-local storage of one that has ended never
// stands at a point of the other's.
//
// Thread rules: a point is taken on and compared by the thread it names.
#ifndef VTTEL_ENGINE_VALUE_MAP_REFERENCES_H_
#define VTTEL_ENGINE_VALUE_MAP_REFERENCES_H_

#include <cstdint>

namespace engine {

namespace map_table_internal {
// AddRef's count of the thread (map_table.cc): 0 until its first reference.
extern constinit thread_local uint64_t references_taken;
inline constexpr uint64_t kThreadCountSpan = uint64_t{1} << 32;
}  // namespace map_table_internal

struct MapReferencePoint {
  const uint64_t* thread = nullptr;  // the thread's count; null: no thread's
  uint64_t count = 0;
  bool operator==(const MapReferencePoint&) const = default;
};

// The calling thread's point now.
inline MapReferencePoint MapReferencesTaken() {
  return {&map_table_internal::references_taken, map_table_internal::references_taken};
}

}  // namespace engine

#endif  // VTTEL_ENGINE_VALUE_MAP_REFERENCES_H_
