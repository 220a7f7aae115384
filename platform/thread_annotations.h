// The lock rules of shared state, written where the compiler can check them:
// clang's thread-safety analysis (-Wthread-safety) reads these attributes and
// reports a guarded member touched without its lock, a function that needs a
// lock called without it, a lock taken twice or not let go of. g++ knows no
// such analysis: under it every macro is empty.
//
//   Mutex mu_;
//   int count_ GUARDED_BY(mu_) = 0;      // read or written with mu_ held
//   Item* head_ PT_GUARDED_BY(mu_);      // what it points at, likewise
//   void Trim() REQUIRES(mu_);           // the caller holds mu_
//   void Add() EXCLUDES(mu_);            // the caller must not hold mu_
//
// A lock type says what it is with CAPABILITY, its members that take and let
// go of it with ACQUIRE / TRY_ACQUIRE / RELEASE; a guard object that holds a
// lock for its scope is a SCOPED_CAPABILITY. NO_THREAD_SAFETY_ANALYSIS turns
// the analysis off for one function whose locking it cannot follow (say why
// beside it).
#ifndef VTTEL_PLATFORM_THREAD_ANNOTATIONS_H_
#define VTTEL_PLATFORM_THREAD_ANNOTATIONS_H_

#if defined(__clang__)
#define VTTEL_THREAD_ATTRIBUTE(x) __attribute__((x))
#else
#define VTTEL_THREAD_ATTRIBUTE(x)
#endif

// Types and guards.
#define CAPABILITY(name) VTTEL_THREAD_ATTRIBUTE(capability(name))
#define SCOPED_CAPABILITY VTTEL_THREAD_ATTRIBUTE(scoped_lockable)

// Data.
#define GUARDED_BY(lock) VTTEL_THREAD_ATTRIBUTE(guarded_by(lock))
#define PT_GUARDED_BY(lock) VTTEL_THREAD_ATTRIBUTE(pt_guarded_by(lock))
#define ACQUIRED_BEFORE(...) VTTEL_THREAD_ATTRIBUTE(acquired_before(__VA_ARGS__))
#define ACQUIRED_AFTER(...) VTTEL_THREAD_ATTRIBUTE(acquired_after(__VA_ARGS__))

// Functions: what the caller must hold or must not hold.
#define REQUIRES(...) VTTEL_THREAD_ATTRIBUTE(requires_capability(__VA_ARGS__))
#define REQUIRES_SHARED(...) VTTEL_THREAD_ATTRIBUTE(requires_shared_capability(__VA_ARGS__))
#define EXCLUDES(...) VTTEL_THREAD_ATTRIBUTE(locks_excluded(__VA_ARGS__))

// Functions: what they take or let go of.
#define ACQUIRE(...) VTTEL_THREAD_ATTRIBUTE(acquire_capability(__VA_ARGS__))
#define ACQUIRE_SHARED(...) VTTEL_THREAD_ATTRIBUTE(acquire_shared_capability(__VA_ARGS__))
#define RELEASE(...) VTTEL_THREAD_ATTRIBUTE(release_capability(__VA_ARGS__))
#define RELEASE_SHARED(...) VTTEL_THREAD_ATTRIBUTE(release_shared_capability(__VA_ARGS__))
#define TRY_ACQUIRE(...) VTTEL_THREAD_ATTRIBUTE(try_acquire_capability(__VA_ARGS__))
#define ASSERT_CAPABILITY(lock) VTTEL_THREAD_ATTRIBUTE(assert_capability(lock))
#define RETURN_CAPABILITY(lock) VTTEL_THREAD_ATTRIBUTE(lock_returned(lock))

// A function whose locking the analysis cannot follow.
#define NO_THREAD_SAFETY_ANALYSIS VTTEL_THREAD_ATTRIBUTE(no_thread_safety_analysis)

#endif  // VTTEL_PLATFORM_THREAD_ANNOTATIONS_H_
