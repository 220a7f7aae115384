#include "platform/descriptor_reserve.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>

#include "platform/message_service.h"
#include "platform/mutex.h"

namespace platform {
namespace {

constexpr const char* kSpareTarget = "/dev/null";

const char* NameOf(ScriptOpen what) {
  switch (what) {
    case ScriptOpen::kSocket: return "socket";
    case ScriptOpen::kFile: return "file";
    case ScriptOpen::kFolder: return "folder";
    case ScriptOpen::kProgram: return "program";
    case ScriptOpen::kDatabase: return "database";
  }
  return "descriptor";
}

// The soft limit of descriptors, or -1 when there is none.
long SoftLimit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return -1;
  return static_cast<long>(limit.rlim_cur);
}

void NoteRefusal(ScriptOpen what, long limit) {
  char line[128];
  std::snprintf(line, sizeof line,
                "Out of descriptors: a script's %s is refused (fewer than %d of %ld are free)",
                NameOf(what), kDescriptorReserve, limit);
  WriteLogLine(line);
}

Mutex& SpareMutex() {
  static Mutex mu;
  return mu;
}

int& Spare() REQUIRES(SpareMutex()) {
  static int spare = -1;
  return spare;
}

void OpenSpare() REQUIRES(SpareMutex()) {
  if (Spare() < 0) Spare() = ::open(kSpareTarget, O_RDONLY | O_CLOEXEC);
}

int Accept(int listening, sockaddr* peer, socklen_t* length, int flags) {
  const socklen_t room = length != nullptr ? *length : 0;
  int s;
  do {
    if (length != nullptr) *length = room;
    s = ::accept4(listening, peer, length, flags);
  } while (s < 0 && (errno == EINTR || errno == ECONNABORTED));
  return s;
}

}  // namespace

bool InDescriptorReserve(int fd) {
  if (fd < 0) return false;
  const long limit = SoftLimit();
  return limit >= 0 && fd >= limit - kDescriptorReserve;
}

bool RefusedForScript(int fd, ScriptOpen what) {
  if (!InDescriptorReserve(fd)) return false;
  NoteRefusal(what, SoftLimit());
  return true;
}

int KeepForScript(int fd, ScriptOpen what) {
  if (!RefusedForScript(fd, what)) return fd;
  ::close(fd);
  errno = EMFILE;
  return -1;
}

FILE* KeepForScript(FILE* file, ScriptOpen what) {
  if (file == nullptr || !RefusedForScript(::fileno(file), what)) return file;
  std::fclose(file);
  errno = EMFILE;
  return nullptr;
}

bool ScriptMayOpen(ScriptOpen what) {
  const int probe = ::open(kSpareTarget, O_RDONLY | O_CLOEXEC);
  if (probe < 0) {
    if (errno == EMFILE || errno == ENFILE) NoteRefusal(what, SoftLimit());
    return false;
  }
  const bool refused = RefusedForScript(probe, what);
  ::close(probe);
  if (refused) errno = EMFILE;
  return !refused;
}

void HoldSpareDescriptor() {
  MutexLock lock(SpareMutex());
  OpenSpare();
}

namespace {

// The spare is taken when the program starts, while descriptors are free,
// so that it is there before any listener and the number of descriptors
// open stays the same through the run.
[[maybe_unused]] const bool kSpareTakenAtStart = (HoldSpareDescriptor(), true);

}  // namespace

int AcceptOrShed(int listening, sockaddr* peer, socklen_t* length, int flags,
                 const std::function<void(int)>& shed) {
  const int s = Accept(listening, peer, length, flags);
  if (s >= 0) HoldSpareDescriptor();
  if (s >= 0 || (errno != EMFILE && errno != ENFILE)) return s;
  const int error = errno;
  MutexLock lock(SpareMutex());
  if (Spare() < 0) {
    errno = error;
    return -1;
  }
  ::close(Spare());
  Spare() = -1;
  const int conn = Accept(listening, peer, length, flags);
  if (conn >= 0) {
    if (shed) shed(conn);
    ::close(conn);
  }
  // Another thread may have taken the number first: the spare is opened
  // again by the next listener made or the next accept that succeeds.
  OpenSpare();
  errno = EMFILE;
  return conn >= 0 ? kConnectionShed : -1;
}

}  // namespace platform
