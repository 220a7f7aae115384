// Counts the allocations code makes on the calling thread, through the
// sanitizer run-time's allocation hooks (every allocation of the test
// build, malloc and operator new alike, passes them). Other builds have no
// hooks: Available() is false there and the tests that count skip.
#ifndef VTTEL_TESTS_ALLOCATION_COUNTER_H_
#define VTTEL_TESTS_ALLOCATION_COUNTER_H_

#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
// g++ ships no header for it.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*,
                                                                             size_t),
                                                         void (*free_hook)(const volatile void*));
#endif

namespace testing_support {

class AllocationCounter {
 public:
  // Whether allocations can be counted in this build (the hooks are
  // installed on the first call).
  static bool Available() {
#if defined(__SANITIZE_ADDRESS__)
    static const bool installed = __sanitizer_install_malloc_and_free_hooks(&Count, &Ignore) != 0;
    return installed;
#else
    return false;
#endif
  }
  // Counts the calling thread's allocations from now on.
  static void Start() {
    count_ = 0;
    counting_ = true;
  }
  // Stops counting; the allocations since Start.
  static long Stop() {
    counting_ = false;
    return count_;
  }

 private:
  static void Count(const volatile void*, size_t) {
    if (counting_) ++count_;
  }
  static void Ignore(const volatile void*) {}

  static inline thread_local bool counting_ = false;
  static inline thread_local long count_ = 0;
};

}  // namespace testing_support

#endif  // VTTEL_TESTS_ALLOCATION_COUNTER_H_
