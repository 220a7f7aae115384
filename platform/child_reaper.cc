#include "platform/child_reaper.h"

#include <poll.h>
#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <new>
#include <vector>

#include "platform/clock.h"
#include "platform/mutex.h"

namespace platform {
namespace {

// The collecting thread's stack: it only polls and waits.
constexpr size_t kReaperStackBytes = 64 * 1024;

struct HandedOver {
  pid_t pid;
  int pidfd;
};

class Reaper {
 public:
  bool Reserve() {
    MutexLock lock(mu_);
    if (!running_ && !Start()) return false;
    try {
      children_.reserve(rooms_ + 1);
    } catch (const std::bad_alloc&) {
      errno = ENOMEM;
      return false;
    }
    ++rooms_;
    return true;
  }

  void Release() noexcept {
    MutexLock lock(mu_);
    if (rooms_ > 0) --rooms_;
  }

  void HandOver(pid_t pid, int pidfd) noexcept {
    MutexLock lock(mu_);
    // The room was reserved: the vector's capacity holds every child
    // handed over and not reaped, so this never allocates.
    children_.push_back({pid, pidfd});
    handed_.notify_one();
  }

  size_t HandedOverCount() {
    MutexLock lock(mu_);
    return children_.size();
  }

 private:
  bool Start() REQUIRES(mu_) {
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) return false;
    pthread_attr_setstacksize(&attributes, kReaperStackBytes);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_t thread;
    const int rc = pthread_create(&thread, &attributes, &Reaper::Body, this);
    pthread_attr_destroy(&attributes);
    if (rc != 0) {
      errno = rc;
      return false;
    }
    pthread_setname_np(thread, "vttel-reaper");
    running_ = true;
    return true;
  }

  static void* Body(void* self) {
    static_cast<Reaper*>(self)->Run();
    return nullptr;
  }

  // Waits while nothing is handed over; otherwise polls the children's
  // process descriptors (readable once a child has ended), looking at
  // those without one every kStopCheckMs, and reaps those that ended.
  void Run() {
    std::vector<pollfd> watched;
    for (;;) {
      {
        MutexLock lock(mu_);
        handed_.wait(lock.native(), [this]() REQUIRES(mu_) { return !children_.empty(); });
        ReapEnded();
        watched.clear();
        for (const HandedOver& c : children_) {
          if (c.pidfd >= 0) watched.push_back({c.pidfd, POLLIN, 0});
        }
      }
      ::poll(watched.data(), watched.size(), static_cast<int>(kStopCheckMs));
    }
  }

  void ReapEnded() REQUIRES(mu_) {
    for (size_t i = 0; i < children_.size();) {
      siginfo_t info{};
      const HandedOver c = children_[i];
      const int rc = ::waitid(P_PID, static_cast<id_t>(c.pid), &info, WEXITED | WNOHANG);
      if (rc == 0 && info.si_pid == 0) {
        ++i;  // still running
        continue;
      }
      if (rc != 0 && errno == EINTR) continue;
      // Reaped, or no longer ours to wait for.
      if (c.pidfd >= 0) ::close(c.pidfd);
      children_[i] = children_.back();
      children_.pop_back();
      if (rooms_ > 0) --rooms_;
    }
  }

  Mutex mu_;
  std::condition_variable handed_;
  bool running_ GUARDED_BY(mu_) = false;
  // Rooms reserved: children that may still be handed over, and those
  // handed over and not reaped.
  size_t rooms_ GUARDED_BY(mu_) = 0;
  std::vector<HandedOver> children_ GUARDED_BY(mu_);
};

Reaper& TheReaper() {
  // Never destroyed: the thread uses it until the process ends.
  static Reaper* const reaper = new Reaper;
  return *reaper;
}

}  // namespace

bool ReserveChildRoom() { return TheReaper().Reserve(); }

void ReleaseChildRoom() noexcept { TheReaper().Release(); }

void HandOverChild(pid_t pid, int pidfd) noexcept { TheReaper().HandOver(pid, pidfd); }

size_t ChildrenHandedOver() { return TheReaper().HandedOverCount(); }

}  // namespace platform
