// Mutex: a std::mutex that the thread-safety analysis knows as a lock
// (platform/thread_annotations.h), so members marked GUARDED_BY(mu_) are
// checked against it. MutexLock holds one for its scope; ScopedLock holds
// the other annotated locks.
//
//   MutexLock lock(mu_);
//   cv_.wait(lock.native(), [this]() REQUIRES(mu_) { return ready_; });
//
// A std::condition_variable waits on MutexLock::native(): the wait lets go
// of the mutex and takes it back before it returns, so to the analysis the
// lock is held throughout, as it is for the code around the wait. A wait's
// predicate is a function of its own to the analysis: it states
// REQUIRES(mu_) when it reads guarded members.
//
// Neither is copyable or movable. Thread-safe as a std::mutex is.
#ifndef VTTEL_PLATFORM_MUTEX_H_
#define VTTEL_PLATFORM_MUTEX_H_

#include <mutex>
#include <shared_mutex>

#include "platform/thread_annotations.h"

namespace platform {

class CAPABILITY("mutex") Mutex {
 public:
  Mutex() = default;
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

  // The names of std::mutex, so the standard's lock helpers take it too
  // (though the analysis follows only MutexLock).
  void lock() ACQUIRE() { mu_.lock(); }
  void unlock() RELEASE() { mu_.unlock(); }
  bool try_lock() TRY_ACQUIRE(true) { return mu_.try_lock(); }

  // Tells the analysis the caller holds the lock where it cannot see it (a
  // callback that its caller runs under the lock). Checks nothing at run time.
  void AssertHeld() const ASSERT_CAPABILITY(this) {}

 private:
  friend class MutexLock;
  std::mutex mu_;
};

class SCOPED_CAPABILITY MutexLock {
 public:
  explicit MutexLock(Mutex& mu) ACQUIRE(mu) : lock_(mu.mu_) {}
  ~MutexLock() RELEASE() {}
  MutexLock(const MutexLock&) = delete;
  MutexLock& operator=(const MutexLock&) = delete;

  // Lets go of the lock before the end of the scope, and takes it again.
  void Unlock() RELEASE() { lock_.unlock(); }
  void Lock() ACQUIRE() { lock_.lock(); }

  // The held std::mutex, for the waits of a std::condition_variable.
  std::unique_lock<std::mutex>& native() { return lock_; }

 private:
  std::unique_lock<std::mutex> lock_;
};

// A std::recursive_mutex known to the analysis. The analysis follows no
// re-entry: a function takes it once; a function its holder calls may take it
// again at run time (each function is looked at alone).
class CAPABILITY("mutex") RecursiveMutex {
 public:
  RecursiveMutex() = default;
  RecursiveMutex(const RecursiveMutex&) = delete;
  RecursiveMutex& operator=(const RecursiveMutex&) = delete;

  void lock() ACQUIRE() { mu_.lock(); }
  void unlock() RELEASE() { mu_.unlock(); }

 private:
  std::recursive_mutex mu_;
};

// A std::shared_mutex known to the analysis: ScopedLock holds it for
// writing, SharedLock for reading.
class CAPABILITY("mutex") SharedMutex {
 public:
  SharedMutex() = default;
  SharedMutex(const SharedMutex&) = delete;
  SharedMutex& operator=(const SharedMutex&) = delete;

  void lock() ACQUIRE() { mu_.lock(); }
  void unlock() RELEASE() { mu_.unlock(); }
  void lock_shared() ACQUIRE_SHARED() { mu_.lock_shared(); }
  void unlock_shared() RELEASE_SHARED() { mu_.unlock_shared(); }

 private:
  std::shared_mutex mu_;
};

class SCOPED_CAPABILITY SharedLock {
 public:
  explicit SharedLock(SharedMutex& mu) ACQUIRE_SHARED(mu) : mu_(mu) { mu_.lock_shared(); }
  ~SharedLock() RELEASE() { mu_.unlock_shared(); }
  SharedLock(const SharedLock&) = delete;
  SharedLock& operator=(const SharedLock&) = delete;

 private:
  SharedMutex& mu_;
};

// Holds any lock of the analysis (a type marked CAPABILITY with lock and
// unlock: RecursiveMutex, SharedMutex, a layer's own locks) for its scope.
template <typename Lockable>
class SCOPED_CAPABILITY ScopedLock {
 public:
  explicit ScopedLock(Lockable& mu) ACQUIRE(mu) : mu_(mu) { mu_.lock(); }
  ~ScopedLock() RELEASE() { mu_.unlock(); }
  ScopedLock(const ScopedLock&) = delete;
  ScopedLock& operator=(const ScopedLock&) = delete;

 private:
  Lockable& mu_;
};

}  // namespace platform

#endif  // VTTEL_PLATFORM_MUTEX_H_
