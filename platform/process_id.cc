#include "platform/process_id.h"

#include <errno.h>
#include <signal.h>
#include <unistd.h>

#include <limits>

namespace platform {

int64_t CurrentProcessId() { return static_cast<int64_t>(::getpid()); }

bool ProcessRuns(int64_t pid) {
  if (pid <= 0 || pid > std::numeric_limits<pid_t>::max()) return false;
  // Signal 0 checks only that the process exists and may be signalled.
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH;
}

}  // namespace platform
